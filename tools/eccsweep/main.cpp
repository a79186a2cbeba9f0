// eccsweep: checks every data sector of one or more dumps of a disc by its
// EDC and ECC, repairs what it can (merging the dumps sector by sector), and
// writes the repaired image beside the first. The summary goes to standard
// output; errors, and the progress bar on a terminal, to standard error.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/terminal.h"
#include "tools/eccsweep/dump.h"
#include "tools/eccsweep/options.h"
#include "tools/eccsweep/output.h"
#include "tools/eccsweep/progress.h"
#include "tools/eccsweep/report.h"
#include "tools/eccsweep/sweep.h"

namespace eccsweep {
namespace {

constexpr int kAllGood = 0;
constexpr int kRepaired = 1;
constexpr int kUncorrectable = 2;
constexpr int kBadInput = 3;

// Ranges of sectors listed on standard output before the rest is only
// counted (the report has them all).
constexpr std::size_t kShownRanges = 12;

int fail(const std::string& message) {
    std::fprintf(stderr, "eccsweep: %s\n", message.c_str());
    return kBadInput;
}

// Pointers that do not fit the image are refused on a line of their own
// kind, which a script that drives the dump and the sweep looks for.
int refuse_pointers(const std::string& message) {
    std::fprintf(stderr, "-ERR eccsweep: %s\n", message.c_str());
    return kBadInput;
}

// Sectors in order, kept as runs.
class Runs {
  public:
    void add(std::int32_t lba) {
        if (!runs_.empty() && runs_.back().second + 1 == lba) {
            runs_.back().second = lba;
        } else {
            runs_.emplace_back(lba, lba);
        }
    }
    bool empty() const { return runs_.empty(); }
    void print(const char* label) const {
        std::printf("%s:", label);
        for (std::size_t i = 0; i < runs_.size() && i < kShownRanges; ++i) {
            const auto& [first, last] = runs_[i];
            std::printf(first == last ? "%s %d" : "%s %d-%d", i ? "," : "", first, last);
        }
        if (runs_.size() > kShownRanges)
            std::printf(", and %zu more runs", runs_.size() - kShownRanges);
        std::printf("\n");
    }

  private:
    std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
};

const char* track_mode(vdrive::TrackMode mode) {
    switch (mode) {
        case vdrive::TrackMode::audio:
            return "audio";
        case vdrive::TrackMode::mode1:
            return "Mode 1";
        case vdrive::TrackMode::mode2:
            break;
    }
    return "Mode 2";
}

void print_row(const char* track, const char* mode, const Totals& t) {
    std::printf("%5s  %-6s %9d %9d %9d %14d %10d\n", track, mode, t.sectors, t.good, t.repaired,
                t.uncorrectable, t.unchecked);
}

void print_summary(const std::vector<Dump>& dumps, const std::vector<Totals>& tracks,
                   const Totals& all) {
    const vdrive::Image& image = dumps.front().image();
    std::string names;
    for (const Dump& dump : dumps) names += (names.empty() ? "" : " + ") + dump.path;
    std::printf("%s: %d sectors in %zu track%s", names.c_str(), image.sectors, image.tracks.size(),
                image.tracks.size() == 1 ? "" : "s");
    if (dumps.size() > 1) std::printf(", %zu dumps", dumps.size());
    std::printf("\ntrack  mode     sectors      good  repaired  uncorrectable  unchecked\n");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::string number = std::to_string(image.tracks[i].number);
        print_row(number.c_str(), track_mode(image.tracks[i].mode), tracks[i]);
    }
    print_row("all", "", all);
}

int run(const Options& options, const platform::FileSystem& files) {
    std::vector<Dump> dumps(options.images.size());
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        std::string why;
        if (!open_dump(files, options.images[i], dumps[i], why))
            return fail(options.images[i] + " " + why);
        if (i > 0 && !same_layout(dumps.front(), dumps[i], why))
            return fail(dumps[i].path + " is no dump of the disc in " + dumps.front().path +
                        ": it " + why);
    }
    std::string why;
    if (!open_c2(files, options.c2, dumps.front(), why)) return refuse_pointers(why);
    OutputPlan plan;
    if (!options.check && !plan_output(dumps, options.output, plan, why)) return fail(why);
    Report report;
    if (!options.report.empty()) {
        if (is_input(dumps, options.report))
            return fail("the report would be written over " + options.report +
                        ", a file of an input");
        if (!report.open(options.report, dumps, why)) return fail(why);
    }

    const vdrive::Image& image = dumps.front().image();
    std::vector<Totals> tracks(image.tracks.size());
    Totals all;
    Runs uncorrectable;
    Runs disagree;
    std::vector<std::int32_t> changed;
    std::size_t track = 0;
    Progress progress(platform::is_terminal(stderr), image.sectors);
    bool swept = sweep(
        dumps,
        [&](const SectorResult& result, const std::uint8_t*) {
            while (image.tracks[track].last < result.lba) ++track;
            tracks[track].count(result);
            all.count(result);
            if (result.verdict == ecc::Verdict::uncorrectable) uncorrectable.add(result.lba);
            if (result.disagree) disagree.add(result.lba);
            if (result.changed > 0) changed.push_back(result.lba);
            if (report.is_open()) report.sector(result);
        },
        [&](std::int32_t done) { progress.update(done, all.hopeless); }, why);
    progress.clear();
    if (!swept) return fail(why);

    int status = all.uncorrectable > 0 ? kUncorrectable : changed.empty() ? kAllGood : kRepaired;
    print_summary(dumps, tracks, all);
    if (!uncorrectable.empty()) uncorrectable.print("uncorrectable");
    if (all.hopeless > 0)
        std::printf("hopeless: %d of the uncorrectable, beyond any repair at a first look\n",
                    all.hopeless);
    if (!disagree.empty()) disagree.print("the dumps disagree");

    std::vector<std::string> written;
    if (options.check) {
        std::printf("checked only: nothing written\n");
    } else if (changed.empty()) {
        std::printf("nothing repaired: nothing written\n");
    } else {
        bool ok = write_output(
            plan, dumps.front(), changed,
            [&](std::int32_t lba, std::uint8_t* frame) {
                SectorResult result;
                return resolve_sector(dumps, lba, frame, result);
            },
            why);
        if (!ok) {
            std::fflush(stdout);
            if (report.is_open()) report.finish(all, written, kBadInput);
            return fail(why);
        }
        written = plan.files();
        std::printf("written:");
        for (std::size_t i = 0; i < written.size(); ++i)
            std::printf("%s %s", i ? "," : "", written[i].c_str());
        std::printf("\n");
    }
    if (report.is_open() && !report.finish(all, written, status)) {
        std::fflush(stdout);
        return fail("the report " + options.report + " could not be written whole");
    }
    if (std::fflush(stdout) != 0) return kBadInput;
    return status;
}

}  // namespace
}  // namespace eccsweep

int main(int argc, char** argv) {
    eccsweep::Options options;
    std::string why;
    if (!eccsweep::parse_options(argc, argv, options, why)) return eccsweep::fail(why);
    if (options.help) {
        eccsweep::print_help(stdout);
        return 0;
    }
    return eccsweep::run(options, platform::os_files());
}
