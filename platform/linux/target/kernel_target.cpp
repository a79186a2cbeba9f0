#include "platform/linux/target/kernel_target.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform::linux_host {

namespace fs = std::filesystem;

namespace {

constexpr char kConfigfs[] = "/sys/kernel/config";
constexpr char kTarget[] = "/sys/kernel/config/target";
constexpr std::uint32_t kBlockSize = 2048;
// A command the ring leaves unanswered this long fails with NOT READY,
// LOGICAL UNIT COMMUNICATION FAILURE: when the server dies, every reader
// gets its I/O error within a few seconds instead of the kernel's half
// minute, and a command still reaches a server that is only slow.
constexpr char kCommandTimeout[] = "3";
// The data area is handed out in blocks of this many pages. 256 pages hold
// the largest command sr sends (1 MiB), so each command's buffer is one
// piece that the drive fills in place.
constexpr char kDataPagesPerBlock[] = "256";
// What our loopback targets and backstores are called: the tag (a process
// id) in both.
constexpr char kWwnPrefix[] = "naa.5001405c";
constexpr char kHbaPrefix[] = "user_";

std::string error_text() {
    return std::strerror(errno);
}

bool write_attribute(const std::string& path, const std::string& value, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + error_text();
        return false;
    }
    ssize_t n = ::write(fd, value.data(), value.size());
    int saved = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(value.size())) {
        errno = saved;
        why = "cannot write \"" + value + "\" to " + path + ": " + error_text();
        return false;
    }
    return true;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

bool make_directory(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        why = "cannot make " + path + ": " + error_text();
        return false;
    }
    return true;
}

void run_quietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

bool configfs_mounted() {
    std::ifstream mounts("/proc/mounts");
    std::string device, point, type;
    std::string rest;
    while (mounts >> device >> point >> type && std::getline(mounts, rest))
        if (type == "configfs" && point == kConfigfs) return true;
    return false;
}

// The uio device whose name the backstore's ring was given.
std::string uio_of(const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/uio", ec), end; !ec && it != end; it.increment(ec)) {
        if (read_text((it->path() / "name").string()).rfind(name, 0) == 0)
            return it->path().filename().string();
    }
    return "";
}

// Whether the server with process id `tag` may still run: what it made is
// then its own. Any live process of that id counts, whatever its program is
// called; a process id taken again only keeps the leftovers a while longer.
bool server_alive(unsigned long tag) {
    if (tag == static_cast<unsigned long>(getpid())) return true;
    std::string stat = read_text("/proc/" + std::to_string(tag) + "/stat");
    std::size_t name_end = stat.rfind(") ");
    if (name_end == std::string::npos) return false;
    // A zombie is dead, whether or not its parent has collected it.
    return stat.compare(name_end + 2, 1, "Z") != 0 && stat.compare(name_end + 2, 1, "X") != 0;
}

std::vector<fs::path> entries(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

bool remove_directory(const fs::path& dir, std::string& why) {
    if (::rmdir(dir.c_str()) != 0) {
        why = "cannot remove " + dir.string() + ": " + error_text();
        return false;
    }
    return true;
}

// A loopback target of ours: its LUNs' links and directories, the nexus,
// the portal group, the target. Removing a LUN waits for the commands the
// kernel still has on its ring, at most the command timeout.
bool remove_loopback(const fs::path& target, std::string& why) {
    for (const fs::path& tpg : entries(target)) {
        if (tpg.filename().string().rfind("tpgt_", 0) != 0) continue;
        for (const fs::path& lun : entries(tpg / "lun")) {
            for (const fs::path& link : entries(lun)) {
                std::error_code ec;
                if (fs::is_symlink(link, ec) && ::unlink(link.c_str()) != 0) {
                    why = "cannot remove " + link.string() + ": " + error_text();
                    return false;
                }
            }
            if (!remove_directory(lun, why)) return false;
        }
        std::string ignored;
        write_attribute((tpg / "nexus").string(), "NULL", ignored);
        if (!remove_directory(tpg, why)) return false;
    }
    return remove_directory(target, why);
}

}  // namespace

bool KernelTarget::remove_stale(const std::function<void(const std::string&)>& say,
                                std::string& why) {
    const fs::path root(kTarget);
    // The devices first: a backstore that is still a LUN cannot go.
    for (const fs::path& target : entries(root / "loopback")) {
        std::string name = target.filename().string();
        const std::size_t prefix = sizeof kWwnPrefix - 1;
        if (name.size() != prefix + 8 || name.rfind(kWwnPrefix, 0) != 0) continue;
        unsigned long tag = std::strtoul(name.substr(prefix, 7).c_str(), nullptr, 16);
        if (server_alive(tag)) continue;
        say("loopback target " + name + " of process " + std::to_string(tag));
        if (!remove_loopback(target, why)) return false;
    }
    for (const fs::path& hba : entries(root / "core")) {
        std::string name = hba.filename().string();
        std::string tag = name.substr(std::min(name.size(), sizeof kHbaPrefix - 1));
        if (name.rfind(kHbaPrefix, 0) != 0 || tag.empty() ||
            tag.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (server_alive(std::strtoul(tag.c_str(), nullptr, 10))) continue;
        for (const fs::path& store : entries(hba)) {
            std::error_code ec;
            if (!fs::is_directory(store, ec)) continue;
            std::string uio = uio_of("tcm-user/" + tag + "/" + store.filename().string() + "/");
            say("backstore core/" + name + "/" + store.filename().string() +
                (uio.empty() ? std::string() : " (/dev/" + uio + ")") + " of process " + tag);
            if (!remove_directory(store, why)) return false;
        }
        if (!remove_directory(hba, why)) return false;
    }
    return true;
}

void KernelTarget::clear_unit_attentions(const std::string& generic) {
    int fd = ::open(generic.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // One attention a try; a few are queued at most (one of each kind).
    for (int tries = 0; tries < 4; ++tries) {
        unsigned char cdb[6] = {};  // TEST UNIT READY
        unsigned char sense[32] = {};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = SG_DXFER_NONE;
        io.cmd_len = sizeof cdb;
        io.cmdp = cdb;
        io.mx_sb_len = sizeof sense;
        io.sbp = sense;
        io.timeout = 5000;
        if (::ioctl(fd, SG_IO, &io) != 0) break;
        bool attention = io.sb_len_wr > 2 && (sense[2] & 0x0F) == 0x06;
        if (!attention) break;
    }
    ::close(fd);
}

bool KernelTarget::set_read_ahead(const std::string& block, unsigned kib, std::string& why) {
    std::string name = fs::path(block).filename().string();
    return write_attribute("/sys/block/" + name + "/queue/read_ahead_kb", std::to_string(kib), why);
}

KernelTarget::KernelTarget(std::string tag) : tag_(std::move(tag)) {}

KernelTarget::~KernelTarget() {
    remove();
}

void KernelTarget::remove_devices() {
    for (auto step = undo_devices_.rbegin(); step != undo_devices_.rend(); ++step) (*step)();
    undo_devices_.clear();
}

void KernelTarget::remove() {
    remove_devices();
    for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) (*step)();
    undo_.clear();
}

bool KernelTarget::available(std::string& why) {
    if (geteuid() != 0) {
        why = "it must run as root: the kernel's SCSI target is set up through configfs";
        return false;
    }
    std::error_code ec;
    if (!fs::exists("/sys/module/target_core_user", ec) || !fs::exists("/sys/module/tcm_loop", ec))
        run_quietly({"modprobe", "-a", "target_core_user", "tcm_loop"});
    if (!configfs_mounted() && fs::exists(kConfigfs, ec))
        ::mount("configfs", kConfigfs, "configfs", 0, nullptr);
    if (!fs::exists("/sys/module/target_core_user", ec) ||
        !fs::exists("/sys/module/tcm_loop", ec)) {
        why =
            "the kernel modules target_core_user and tcm_loop are not loaded, and modprobe "
            "could not load them";
        return false;
    }
    if (!fs::exists(std::string(kTarget) + "/loopback", ec) &&
        !fs::exists(std::string(kTarget) + "/core", ec)) {
        why = std::string("the SCSI target is not in configfs (") + kTarget + ")";
        return false;
    }
    return true;
}

bool KernelTarget::add_backstore(std::uint64_t bytes, Backstore& store, std::string& why) {
    if (hba_.empty()) {
        std::string hba = std::string(kTarget) + "/core/" + kHbaPrefix + tag_;
        if (!make_directory(hba, why)) return false;
        hba_ = hba;
        undo_.push_back([hba] { ::rmdir(hba.c_str()); });
    }
    store.name = "cd" + std::to_string(next_store_++);
    std::string dir = hba_ + "/" + store.name;
    if (!make_directory(dir, why)) return false;
    undo_.push_back([dir] { ::rmdir(dir.c_str()); });
    std::string config = "cdkit/" + tag_ + "/" + store.name;
    if (!write_attribute(dir + "/control", "dev_config=" + config, why) ||
        !write_attribute(dir + "/control", "dev_size=" + std::to_string(bytes), why) ||
        !write_attribute(dir + "/control", "hw_block_size=" + std::to_string(kBlockSize), why))
        return false;
    // Only before enabling; a kernel without the attribute hands out pages.
    std::string ignored;
    write_attribute(dir + "/attrib/data_pages_per_blk", kDataPagesPerBlock, ignored);
    if (!write_attribute(dir + "/enable", "1", why) ||
        !write_attribute(dir + "/attrib/cmd_time_out", kCommandTimeout, why))
        return false;

    std::string uio = uio_of("tcm-user/" + tag_ + "/" + store.name + "/" + config);
    if (uio.empty()) {
        why = "the kernel made no uio device for backstore " + store.name;
        return false;
    }
    std::string size_text = read_text("/sys/class/uio/" + uio + "/maps/map0/size");
    std::uint64_t size = std::strtoull(size_text.c_str(), nullptr, 0);
    int fd = ::open(("/dev/" + uio).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || size == 0) {
        why = "cannot open /dev/" + uio + ": " + error_text();
        if (fd >= 0) ::close(fd);
        return false;
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        why = "cannot map /dev/" + uio + ": " + error_text();
        ::close(fd);
        return false;
    }
    undo_.push_back([fd, map, size] {
        ::munmap(map, size);
        ::close(fd);
    });
    store.uio = fd;
    store.map = {static_cast<std::uint8_t*>(map), static_cast<std::size_t>(size)};
    return true;
}

bool KernelTarget::add_loopback(std::string& why) {
    // World wide names of our own: the tag in the low digits.
    char wwn[32];
    char nexus[32];
    unsigned long number = std::strtoul(tag_.c_str(), nullptr, 10) & 0xFFFFFFFul;
    std::snprintf(wwn, sizeof wwn, "%s%07lx0", kWwnPrefix, number);
    std::snprintf(nexus, sizeof nexus, "%s%07lx1", kWwnPrefix, number);
    std::string base = std::string(kTarget) + "/loopback";
    std::error_code ec;
    if (!fs::exists(base, ec) && !make_directory(base, why)) return false;
    std::string target = base + "/" + wwn;
    if (!make_directory(target, why)) return false;
    undo_devices_.push_back([target] { ::rmdir(target.c_str()); });
    std::string tpg = target + "/tpgt_1";
    if (!make_directory(tpg, why)) return false;
    undo_devices_.push_back([tpg] { ::rmdir(tpg.c_str()); });
    if (!write_attribute(tpg + "/nexus", nexus, why)) return false;
    undo_devices_.push_back([tpg] {
        std::string ignored;
        write_attribute(tpg + "/nexus", "NULL", ignored);
    });
    loopback_ = tpg;
    return true;
}

bool KernelTarget::add_lun(const Backstore& store, int lun, std::string& why) {
    std::string dir = loopback_ + "/lun/lun_" + std::to_string(lun);
    if (!make_directory(dir, why)) return false;
    undo_devices_.push_back([dir] { ::rmdir(dir.c_str()); });
    std::string link = dir + "/" + store.name;
    if (::symlink((hba_ + "/" + store.name).c_str(), link.c_str()) != 0) {
        why = "cannot link backstore " + store.name + " as LUN " + std::to_string(lun) + ": " +
              error_text();
        return false;
    }
    undo_devices_.push_back([link] { ::unlink(link.c_str()); });
    return true;
}

bool KernelTarget::find_nodes(const std::string& serial, std::chrono::milliseconds limit,
                              std::string& block, std::string& generic, std::string& why) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::error_code ec;
        for (fs::directory_iterator it("/sys/class/scsi_device", ec), end; !ec && it != end;
             it.increment(ec)) {
            fs::path device = it->path() / "device";
            std::string page = read_text((device / "vpd_pg80").string());
            if (page.size() < 4 || page.substr(4) != serial) continue;
            std::string sr, sg;
            std::error_code node_ec;
            for (fs::directory_iterator b(device / "block", node_ec), e; !node_ec && b != e;
                 b.increment(node_ec))
                sr = "/dev/" + b->path().filename().string();
            for (fs::directory_iterator g(device / "scsi_generic", node_ec), e; !node_ec && g != e;
                 g.increment(node_ec))
                sg = "/dev/" + g->path().filename().string();
            if (!sr.empty() && !sg.empty() && fs::exists(sr, node_ec) && fs::exists(sg, node_ec)) {
                block = sr;
                generic = sg;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    why = "the kernel attached no CD-ROM drive with serial number " + serial + " within " +
          std::to_string(limit.count() / 1000) + " s";
    return false;
}

}  // namespace platform::linux_host
