#include "common/block_writer.h"

namespace cdkit {

BlockWriter::BlockWriter(std::FILE* out, std::size_t capacity) : out_(out), buffer_(capacity) {}

char* BlockWriter::room(std::size_t size) {
    if (buffer_.size() - used_ < size) write_held();
    return buffer_.data() + used_;
}

void BlockWriter::write_held() {
    // After a failure the text is dropped: the output is lost already, and
    // the program reports that when it finishes.
    if (!failed_ && std::fwrite(buffer_.data(), 1, used_, out_) != used_) failed_ = true;
    used_ = 0;
}

bool BlockWriter::finish() {
    write_held();
    if (std::fflush(out_) != 0) failed_ = true;
    return !failed_;
}

}  // namespace cdkit
