// The image drive as a layer over any platform. Opened for reading and
// writing, as a program opens a drive for pass-through commands, a regular
// file is the disc in an image drive: pass-through requests and the tray,
// lock and geometry requests on its handle are answered by the drive, reads
// read the file as it stands, and everything else goes to the platform below.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "vdrive/drive.h"

namespace vdrive {

class ImageDriveLayer final : public platform::Platform {
  public:
    // Images are read through `files`; the handles on them through `below`.
    ImageDriveLayer(platform::Platform& below, const platform::FileSystem& files)
        : below_(below), files_(files) {}

    platform::Handle open(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t flags) override;
    // For a file that is no image the drive serves: the file's name is the
    // caller's to print, this says why.
    std::string why_open_failed() override;
    platform::OpenFailure open_failure() override;
    bool close(platform::Handle handle) override;
    bool read(platform::Handle handle, void* buffer, std::uint32_t length,
              std::uint32_t* bytes_read) override {
        return below_.read(handle, buffer, length, bytes_read);
    }
    bool seek(platform::Handle handle, std::int64_t position) override {
        return below_.seek(handle, position);
    }
    bool device_control(platform::Handle handle, std::uint32_t code, const void* input,
                        std::uint32_t input_length, void* output, std::uint32_t output_length,
                        std::uint32_t* returned) override;

    platform::Library load_library(const char* name) override { return below_.load_library(name); }
    void* find_entry(platform::Library library, const char* name) override {
        return below_.find_entry(library, name);
    }
    platform::Event create_event() override { return below_.create_event(); }
    platform::WaitResult wait_event(platform::Event event, std::uint32_t milliseconds) override {
        return below_.wait_event(event, milliseconds);
    }
    bool set_event(platform::Event event) override { return below_.set_event(event); }
    bool reset_event(platform::Event event) override { return below_.reset_event(event); }
    bool close_event(platform::Event event) override { return below_.close_event(event); }
    void sleep(std::uint32_t milliseconds) override { below_.sleep(milliseconds); }
    std::uint32_t tick_count() override { return below_.tick_count(); }
    void* allocate_pages(std::size_t bytes) override { return below_.allocate_pages(bytes); }
    bool free_pages(void* memory, std::size_t bytes) override {
        return below_.free_pages(memory, bytes);
    }
    void port_out(std::uint16_t port, std::uint8_t value) override { below_.port_out(port, value); }

  private:
    // One drive per image for the whole run: a program that opens its drive
    // for every command finds the image's files once, and the tray and its
    // lock stay as the last command left them. A file changed meanwhile is
    // read again, and so is an image whose profile or damage map beside it
    // changed.
    struct Loaded {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::string setup;  // how the files beside it looked
        std::shared_ptr<Drive> drive;
    };
    std::shared_ptr<Drive> drive_for(const std::string& path, const platform::FileStatus& status);

    platform::Platform& below_;
    const platform::FileSystem& files_;
    std::map<std::string, Loaded> loaded_;
    std::map<platform::Handle, std::shared_ptr<Drive>> open_drives_;
    std::string why_;
    platform::OpenFailure failure_ = platform::OpenFailure::other;
};

}  // namespace vdrive
