#include "vdrive/sense.h"

namespace vdrive {

void set_check_condition(Reply& reply, SenseCode code) {
    reply.status = kStatusCheckCondition;
    reply.sense[0] = 0x70;
    reply.sense[2] = code.key;
    reply.sense[7] = kSenseSize - 8;
    reply.sense[12] = code.asc;
    reply.sense[13] = code.ascq;
}

}  // namespace vdrive
