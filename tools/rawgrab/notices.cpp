#include "tools/rawgrab/notices.h"

#include <cstdio>

#include "common/console.h"

void print_notice(const transport::Notice& notice) {
    using Kind = transport::Notice::Kind;
    switch (notice.kind) {
        case Kind::aspi_missing:
            cdkit::err_line(stderr, cdkit::Bell::yes, ":ASPI32 library not found");
            break;
        case Kind::cdb_too_long:
            cdkit::err_line(stderr, cdkit::Bell::no, ": invalid SRB_sz");
            break;
        case Kind::not_a_drive:
            cdkit::err_line(stderr, cdkit::Bell::no, ": %s %s", notice.path.c_str(),
                            notice.why.c_str());
            break;
        case Kind::open_failed:
            cdkit::err_line(stderr, cdkit::Bell::no, ": open device %s", notice.path.c_str());
            break;
        case Kind::list_begins:
            std::fputs("\n", stdout);
            break;
        case Kind::device_listed:
            std::printf("%d.%d <-- %s (%d)\n", notice.address.adapter, notice.address.target,
                        notice.text.c_str(), notice.device_type);
            break;
        case Kind::probe_paused:
            // Every pause but the first rings.
            if (notice.probe > 1) std::fputs("\a", stdout);
            break;
    }
}
