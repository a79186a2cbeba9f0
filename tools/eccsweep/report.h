// The per-sector report (--report FILE): one JSON document, a line a
// sector, written as the sweep goes.
//
// {"images": ["a.cue", "b.cue"],
//  "sectors": [
//   {"lba": 0, "msf": "00:02:00", "track": 1, "mode": "mode1", "verdict": "good",
//    "changed": 0, "source": 1, "disagree": false},
//   ...],
//  "summary": {"sectors": 280, "good": 38, "repaired": 1, "uncorrectable": 1,
//              "unchecked": 240, "disagree": 2},
//  "written": ["a.fixed.cue", "a.fixed.bin"],
//  "status": 2}
//
// "source" is the dump the sector was taken from (from 1), 0 for the
// majority of the dumps; "disagree" is there with several dumps; "why"
// says what left an unchecked sector unchecked.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/eccsweep/sweep.h"

namespace eccsweep {

struct Totals {
    std::int32_t sectors = 0;
    std::int32_t good = 0;
    std::int32_t repaired = 0;
    std::int32_t uncorrectable = 0;
    std::int32_t unchecked = 0;
    std::int32_t disagree = 0;
    std::int32_t hopeless = 0;  // of the uncorrectable, found so without a search

    void count(const SectorResult& result);
};

class Report {
  public:
    Report() = default;
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // False with `why` when the file cannot be created.
    bool open(const std::string& path, const std::vector<Dump>& dumps, std::string& why);
    bool is_open() const { return file_ != nullptr; }
    void sector(const SectorResult& result);
    // Ends the document; false when anything could not be written.
    bool finish(const Totals& totals, const std::vector<std::string>& written, int status);

  private:
    std::FILE* file_ = nullptr;
    bool several_ = false;
    bool first_ = true;
};

// `text` as a JSON string, quotes included.
std::string json_string(const std::string& text);

}  // namespace eccsweep
