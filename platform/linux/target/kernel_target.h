// The kernel's own SCSI target, set up through configfs: a user backstore per
// disc (target_core_user, whose commands come to us through a ring in shared
// memory) and a loopback fabric (tcm_loop) that makes each backstore a SCSI
// device of this machine, which sr and sg then attach as a CD-ROM drive.
// Everything made here is removed again, in reverse order, when the object
// goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform::linux_host {

struct Backstore {
    std::string name;             // its configfs directory's name
    int uio = -1;                 // the open uio device of its ring
    std::span<std::uint8_t> map;  // the shared memory: mailbox, ring, data
};

class KernelTarget {
  public:
    // `tag` names what this process makes, so that several can run beside
    // one another (its process id is a good one).
    explicit KernelTarget(std::string tag);
    ~KernelTarget();
    KernelTarget(const KernelTarget&) = delete;
    KernelTarget& operator=(const KernelTarget&) = delete;

    // Root, the modules and configfs: false with `why` when any is missing.
    static bool available(std::string& why);

    // Removes what a server that ended without cleaning up (killed, crashed)
    // left in configfs: its loopback target with its LUNs, then its
    // backstores, whose uio devices go with them. Things of a server still
    // running are left alone. `say` gets a line for each thing found; false
    // with `why` when one cannot be removed.
    static bool remove_stale(const std::function<void(const std::string&)>& say, std::string& why);
    // Sets the read-ahead of block device `block` ("/dev/sr0"): buffered
    // readers then ask for commands of that size. A reader takes the value
    // when it opens the device.
    static bool set_read_ahead(const std::string& block, unsigned kib, std::string& why);

    // A backstore of `bytes` in 2048-byte blocks, enabled, its ring mapped.
    bool add_backstore(std::uint64_t bytes, Backstore& store, std::string& why);
    // The loopback target that the backstores become LUNs of.
    bool add_loopback(std::string& why);
    // Backstore `store` as LUN `lun`. The kernel scans it at once and waits
    // for the answers, so its ring must already be served.
    bool add_lun(const Backstore& store, int lun, std::string& why);
    // The block and generic nodes of the SCSI device whose unit serial
    // number is `serial`, once sr and sg attach it ("/dev/sr0", "/dev/sg1").
    static bool find_nodes(const std::string& serial, std::chrono::milliseconds limit,
                           std::string& block, std::string& generic, std::string& why);

    // Takes the unit attentions the target left on the device behind sg node
    // `generic` ("reported LUNs data has changed", raised on each LUN when a
    // later one is added) with TEST UNIT READY, so that the first program to
    // use the drive does not meet them. Programs that probe a drive once
    // (cdrdao's choice of driver) take such an answer for a drive they
    // cannot use.
    static void clear_unit_attentions(const std::string& generic);

    // Removes the loopback target and its LUNs, last first: the devices go,
    // while the rings may still be served for the kernel's last commands.
    void remove_devices();
    // Removes everything made so far, last first (also done when it goes);
    // the rings are then unmapped.
    void remove();

  private:
    std::string tag_;
    std::string hba_;
    std::string loopback_;
    int next_store_ = 0;
    std::vector<std::function<void()>> undo_;          // backstores
    std::vector<std::function<void()>> undo_devices_;  // loopback and LUNs
};

}  // namespace platform::linux_host
