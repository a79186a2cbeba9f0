#include "tools/eccsweep/report.h"

#include "cd/address.h"

namespace eccsweep {
namespace {

const char* verdict_name(ecc::Verdict verdict) {
    switch (verdict) {
        case ecc::Verdict::good:
            return "good";
        case ecc::Verdict::repaired:
            return "repaired";
        case ecc::Verdict::uncorrectable:
            return "uncorrectable";
        case ecc::Verdict::unchecked:
            break;
    }
    return "unchecked";
}

constexpr std::size_t kBuffer = 1 << 20;

}  // namespace

void Totals::count(const SectorResult& result) {
    ++sectors;
    switch (result.verdict) {
        case ecc::Verdict::good:
            ++good;
            break;
        case ecc::Verdict::repaired:
            ++repaired;
            break;
        case ecc::Verdict::uncorrectable:
            ++uncorrectable;
            break;
        case ecc::Verdict::unchecked:
            ++unchecked;
            break;
    }
    if (result.disagree) ++disagree;
    if (result.hopeless) ++hopeless;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

Report::~Report() {
    if (file_) std::fclose(file_);
}

bool Report::open(const std::string& path, const std::vector<Dump>& dumps, std::string& why) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        why = "the report " + path + " cannot be written";
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
    several_ = dumps.size() > 1;
    std::fputs("{\"images\": [", file_);
    for (std::size_t i = 0; i < dumps.size(); ++i)
        std::fprintf(file_, "%s%s", i ? ", " : "", json_string(dumps[i].path).c_str());
    std::fputs("],\n \"sectors\": [\n", file_);
    return true;
}

void Report::sector(const SectorResult& r) {
    cd::Msf msf = cd::lba_to_msf(r.lba);
    char line[256];
    int length = std::snprintf(
        line, sizeof line,
        "%s  {\"lba\": %d, \"msf\": \"%02d:%02d:%02d\", \"track\": %d, \"mode\": \"%s\", "
        "\"verdict\": \"%s\", \"changed\": %d, \"source\": %d",
        first_ ? "" : ",\n", r.lba, msf.m, msf.s, msf.f, r.track, r.mode, verdict_name(r.verdict),
        r.changed, r.source);
    std::fwrite(line, 1, static_cast<std::size_t>(length), file_);
    if (several_) std::fputs(r.disagree ? ", \"disagree\": true" : ", \"disagree\": false", file_);
    if (r.why) std::fprintf(file_, ", \"why\": \"%s\"", r.why);
    std::fputc('}', file_);
    first_ = false;
}

bool Report::finish(const Totals& t, const std::vector<std::string>& written, int status) {
    std::fprintf(file_,
                 "%s],\n \"summary\": {\"sectors\": %d, \"good\": %d, \"repaired\": %d, "
                 "\"uncorrectable\": %d, \"unchecked\": %d, \"disagree\": %d},\n \"written\": [",
                 first_ ? "" : "\n ", t.sectors, t.good, t.repaired, t.uncorrectable, t.unchecked,
                 t.disagree);
    for (std::size_t i = 0; i < written.size(); ++i)
        std::fprintf(file_, "%s%s", i ? ", " : "", json_string(written[i]).c_str());
    std::fprintf(file_, "],\n \"status\": %d}\n", status);
    bool ok = !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace eccsweep
