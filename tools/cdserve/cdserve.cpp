// cdserve IMAGE...: each image a CD-ROM drive of this machine's kernel, until
// SIGINT or SIGTERM. For each image a user backstore of the kernel's SCSI
// target answers from the image drive, and a loopback target makes them LUNs
// that sr and sg attach; a line per image says which nodes it became.
#include "tools/cdserve/cdserve.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/console.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/linux/target/kernel_target.h"
#include "scsi/sense.h"
#include "vdrive/drive_setup.h"

namespace cdserve {

namespace {

using platform::linux_host::Backstore;
using platform::linux_host::KernelTarget;

constexpr char kUsage[] =
    "Usage: cdserve [--profile NAME|FILE] [--damage FILE] IMAGE...\n"
    "       cdserve --cleanup\n"
    "Serves each disc image (.iso, .bin, .cue, .ccd, .toc) as a CD-ROM drive of this\n"
    "machine's kernel, through its SCSI target (modules target_core_user and\n"
    "tcm_loop), and prints \"IMAGE -> /dev/srN /dev/sgM\" for each once the kernel has\n"
    "attached it. Runs until SIGINT or SIGTERM, then removes the drives. Needs root.\n"
    "What a cdserve that was killed left in the kernel's target is removed first;\n"
    "--cleanup removes it and serves nothing.\n"
    "--profile makes each drive behave as the built-in profile NAME (plain, plus6,\n"
    "plus667-d8, minus1164-far) or the profile FILE; --damage replays the damage\n"
    "map FILE (a map, a .c2 file of C2 pointers, or eccsweep's .json report) on\n"
    "each; without them, IMAGE's .profile and .damage beside it, where there are.\n"
    "\n"
    "Exit status: 0 after a signal, 1 when an image or the kernel's target cannot\n"
    "be used (nothing is left behind), 2 for a wrong command line.\n";

constexpr auto kAttachLimit = std::chrono::seconds(30);
// The read-ahead of each drive: a buffered reader asks for commands of up
// to 1 MiB, the most one command carries, several at a time, which the
// server answers in one batch (the kernel's own 128 KiB made a command of
// every 64 sectors, and each costs a round trip through the ring). Measured
// in an emulated PC, 16 MiB read fastest and took the least server time per
// MiB (0.82 ms), 4 MiB some 5% less fast, 1 MiB 10%, 128 KiB half as fast
// for small reads; the kernel only grows a window that far for a reader
// that keeps reading in order.
constexpr unsigned kReadAheadKib = 16384;

struct Served {
    std::string path;
    std::shared_ptr<vdrive::Drive> drive;
    std::string serial;
    Backstore store;
};

// Serves the rings until `stop` is set or the self-pipe wakes it.
void serve(std::vector<Served>& drives, int wake, std::atomic<bool>& stop) {
    std::vector<pollfd> fds;
    for (const Served& s : drives) fds.push_back({s.store.uio, POLLIN, 0});
    fds.push_back({wake, POLLIN, 0});
    while (!stop) {
        // Whatever came before a wake-up is answered first.
        for (std::size_t i = 0; i < drives.size(); ++i) {
            std::size_t answered = 0;
            platform::linux_host::serve_ring(
                drives[i].store.map,
                [&](std::span<const std::uint8_t> cdb,
                    std::span<const std::span<std::uint8_t>> buffer) {
                    return answer(*drives[i].drive, cdb, buffer);
                },
                answered);
            if (answered > 0) {
                std::uint32_t kick = 0;
                [[maybe_unused]] ssize_t n = ::write(drives[i].store.uio, &kick, sizeof kick);
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < drives.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                std::uint32_t count = 0;
                [[maybe_unused]] ssize_t n = ::read(fds[i].fd, &count, sizeof count);
            }
        }
    }
}

// A profile and a damage map named on the command line, for every image.
struct Setup {
    std::string profile;
    std::string damage;
};

bool set_up(const platform::FileSystem& files, const std::string& image, const Setup& named,
            vdrive::DriveSetup& setup, std::string& why) {
    if (!vdrive::find_setup_beside(files, image, setup, why)) return false;
    if (!named.profile.empty() && !vdrive::load_profile(files, named.profile, setup.profile, why)) {
        why = "with --profile: " + why;
        return false;
    }
    if (!named.damage.empty() && !vdrive::load_damage(files, named.damage, setup.damage, why)) {
        why = "with --damage: " + why;
        return false;
    }
    return true;
}

bool prepare(const platform::FileSystem& files, const std::vector<std::string>& images,
             const Setup& named, std::vector<Served>& drives) {
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        vdrive::DriveSetup setup;
        if (!vdrive::open_disc(files, images[i], *disc, why) ||
            !set_up(files, images[i], named, setup, why)) {
            cdkit::err_line(stderr, cdkit::Bell::no, ": %s %s", cdkit::printable(images[i]).c_str(),
                            why.c_str());
            return false;
        }
        char serial[32];
        std::snprintf(serial, sizeof serial, "CDSERVE%06X%02X",
                      static_cast<unsigned>(getpid()) & 0xFFFFFF, static_cast<unsigned>(i));
        for (const std::string& note : disc->image.notes)
            std::fprintf(stderr, "%s: %s\n", images[i].c_str(), note.c_str());
        Served s;
        s.path = images[i];
        s.serial = serial;
        s.drive = std::make_shared<vdrive::Drive>(std::move(disc), serial, std::move(setup));
        drives.push_back(std::move(s));
    }
    return true;
}

// A command the drive could not even take (data offered to one that takes
// none) has no status of its own; the kernel gets one that says why.
scsi::Outcome for_the_ring(scsi::Outcome outcome) {
    if (outcome.delivered) return outcome;
    outcome = scsi::good();
    scsi::set_check_condition(outcome, scsi::kInvalidFieldInCdb);
    return outcome;
}

// What a killed server left is removed, each thing named on standard error.
bool remove_stale() {
    std::string why;
    bool ok = KernelTarget::remove_stale(
        [](const std::string& what) {
            std::fprintf(stderr, "cdserve: removing what an earlier cdserve left: %s\n",
                         what.c_str());
        },
        why);
    if (!ok) cdkit::err_line(stderr, cdkit::Bell::no, ": %s", why.c_str());
    return ok;
}

constexpr int kGoOn = -1;

// The images, or --cleanup alone: kGoOn, or the exit status when the run
// ends here (help, or a wrong command line).
int read_command_line(int argc, char** argv, std::vector<std::string>& images, bool& cleanup_only,
                      Setup& named) {
    for (int i = 1; i < argc; ++i) {
        bool profile = std::strcmp(argv[i], "--profile") == 0;
        if (profile || std::strcmp(argv[i], "--damage") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "cdserve: %s needs a value\n%s", argv[i], kUsage);
                return 2;
            }
            (profile ? named.profile : named.damage) = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--cleanup") == 0) {
            cleanup_only = true;
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "cdserve: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        images.push_back(argv[i]);
    }
    if (images.empty() != cleanup_only) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return kGoOn;
}

void report(const std::string& what) {
    cdkit::err_line(stderr, cdkit::Bell::no, ": %s", what.c_str());
}

// The kernel's target is there, and what a killed server left in it gone.
bool target_ready() {
    std::string why;
    if (!KernelTarget::available(why)) {
        report(why);
        return false;
    }
    return remove_stale();
}

// The signals that end the run, taken by sigwait in this thread only.
sigset_t block_ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    return ending;
}

// The thread that serves the rings, and the pipe that wakes it to stop.
struct Server {
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The pipe, each drive's backstore, the loopback, the server, then each
// drive's LUN: false at the first that fails, said on standard error.
bool bring_up(KernelTarget& target, std::vector<Served>& drives, Server& server) {
    std::string why;
    if (::pipe2(server.wake, O_CLOEXEC) != 0) {
        report("cannot make a pipe");
        return false;
    }
    for (Served& s : drives) {
        std::uint64_t bytes = static_cast<std::uint64_t>(s.drive->disc().image.sectors) * 2048;
        if (!target.add_backstore(bytes, s.store, why)) {
            report(why);
            return false;
        }
    }
    if (!target.add_loopback(why)) {
        report(why);
        return false;
    }
    server.thread = std::thread(serve, std::ref(drives), server.wake[0], std::ref(server.stop));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (!target.add_lun(drives[i].store, static_cast<int>(i), why)) {
            report(why);
            return false;
        }
    }
    return true;
}

// Waits for the kernel to attach each drive, readies them, and prints the
// nodes each became.
bool announce(const std::vector<Served>& drives) {
    std::string why;
    std::vector<std::string> nodes;  // each drive's block node, then its generic one
    for (const Served& s : drives) {
        std::string block, generic;
        if (!KernelTarget::find_nodes(s.serial, kAttachLimit, block, generic, why)) {
            report(s.path + ": " + why);
            return false;
        }
        // Before anyone can know the node, so every reader opens it with
        // the larger read-ahead.
        if (!KernelTarget::set_read_ahead(block, kReadAheadKib, why))
            std::fprintf(stderr, "cdserve: %s\n", why.c_str());
        nodes.push_back(block);
        nodes.push_back(generic);
    }
    // Each LUN added raised an attention on those before it: taken here,
    // before anyone knows the nodes.
    for (std::size_t i = 0; i < drives.size(); ++i) {
        KernelTarget::clear_unit_attentions(nodes[2 * i + 1]);
        std::printf("%s -> %s %s\n", drives[i].path.c_str(), nodes[2 * i].c_str(),
                    nodes[2 * i + 1].c_str());
    }
    std::fflush(stdout);
    return true;
}

// The devices go first, while the rings are still answered: the kernel may
// send them a last command. Then the rings stop and the backstores go.
void take_down(KernelTarget& target, Server& server) {
    target.remove_devices();
    server.stop = true;
    if (server.wake[1] >= 0) [[maybe_unused]]
        ssize_t n = ::write(server.wake[1], "x", 1);
    if (server.thread.joinable()) server.thread.join();
    target.remove();
    if (server.wake[0] >= 0) ::close(server.wake[0]);
    if (server.wake[1] >= 0) ::close(server.wake[1]);
}

// The drives in the kernel's target until a signal ends the run: the exit
// status.
int serve_until_signal(std::vector<Served>& drives, const sigset_t& ending) {
    KernelTarget target(std::to_string(getpid()));
    Server server;
    bool ready = bring_up(target, drives, server) && announce(drives);
    if (ready) {
        int signal = 0;
        sigwait(&ending, &signal);
    }
    take_down(target, server);
    return ready ? 0 : 1;
}

}  // namespace

scsi::Outcome answer(vdrive::Drive& drive, std::span<const std::uint8_t> cdb,
                     std::span<const std::span<std::uint8_t>> buffer) {
    scsi::Direction phase = vdrive::data_phase(cdb[0]);
    scsi::Command command{cdb, scsi::Direction::none, {}, {}};
    // A buffer in one piece is filled in place.
    if (phase != scsi::Direction::out && buffer.size() == 1) {
        command.direction = scsi::Direction::in;
        command.data_in = buffer[0];
        return for_the_ring(drive.execute(command));
    }
    std::size_t total = 0;
    for (const auto& piece : buffer) total += piece.size();
    // One buffer for the run: its bytes are overwritten, never read stale.
    static std::vector<std::uint8_t> joined;
    if (joined.size() < total) joined.resize(total);
    if (phase == scsi::Direction::out) {
        std::size_t at = 0;
        for (const auto& piece : buffer) {
            std::copy(piece.begin(), piece.end(), joined.begin() + static_cast<long>(at));
            at += piece.size();
        }
        command.direction = scsi::Direction::out;
        command.data_out = {joined.data(), total};
    } else {
        // The initiator's buffer, whatever the command block asks for: the
        // drive fills what fits.
        command.direction = scsi::Direction::in;
        command.data_in = {joined.data(), total};
    }
    scsi::Outcome outcome = drive.execute(command);
    if (outcome.delivered && phase != scsi::Direction::out) {
        std::size_t at = 0;
        for (const auto& piece : buffer) {
            if (at >= outcome.transferred) break;
            std::size_t n = std::min<std::size_t>(piece.size(), outcome.transferred - at);
            std::copy_n(joined.begin() + static_cast<std::ptrdiff_t>(at), n, piece.begin());
            at += n;
        }
    }
    return for_the_ring(outcome);
}

int cdserve_main(int argc, char** argv) {
    std::vector<std::string> images;
    bool cleanup_only = false;
    Setup named;
    int status = read_command_line(argc, argv, images, cleanup_only, named);
    if (status != kGoOn) return status;
    std::vector<Served> drives;
    if (!prepare(platform::os_files(), images, named, drives)) return 1;
    if (!target_ready()) return 1;
    if (cleanup_only) return 0;
    sigset_t ending = block_ending_signals();
    return serve_until_signal(drives, ending);
}

}  // namespace cdserve
