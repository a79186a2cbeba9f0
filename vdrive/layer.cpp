#include "vdrive/layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/control_codes.h"
#include "platform/pass_through_record.h"
#include "vdrive/drive_setup.h"

namespace vdrive {

namespace {

using platform::ControlRequest;

constexpr std::uint32_t kRemovableMedia = 11;  // MEDIA_TYPE: a removable disc

// Opened for reading and writing, as a program opens a drive.
bool asks_for_drive(std::uint32_t access) {
    return (access & platform::kGenericRead) && (access & platform::kGenericWrite);
}

bool pass_through(Drive& drive, const ControlRequest& request) {
    platform::PassThrough pass_through;
    if (!platform::unpack_request(request, pass_through)) return false;
    scsi::Outcome outcome = drive.execute(pass_through.command);
    if (!outcome.delivered) return false;
    platform::pack_reply(request, outcome);
    return true;
}

// Only the sector size is something a caller may rely on; the rest describes
// the medium as one track of one sector per cylinder, as the OS does for a
// drive of its own.
bool drive_geometry(const Drive& drive, const ControlRequest& request) {
    if (request.output == nullptr || request.output_length < sizeof(platform::DISK_GEOMETRY))
        return false;
    platform::DISK_GEOMETRY geometry{};
    geometry.Cylinders = drive.disc().image.sectors;
    geometry.MediaType = kRemovableMedia;
    geometry.TracksPerCylinder = 1;
    geometry.SectorsPerTrack = 1;
    geometry.BytesPerSector = kCookedSectorSize;
    std::memcpy(request.output, &geometry, sizeof geometry);
    *request.returned = sizeof geometry;
    return true;
}

bool media_removal(Drive& drive, const ControlRequest& request) {
    if (request.input == nullptr || request.input_length < sizeof(platform::PREVENT_MEDIA_REMOVAL))
        return false;
    platform::PREVENT_MEDIA_REMOVAL prevent;
    std::memcpy(&prevent, request.input, sizeof prevent);
    drive.prevent_removal(prevent.PreventMediaRemoval != 0);
    return true;
}

// A serial number of the image's path, so that drives over different images
// tell apart.
std::string serial_of(const std::string& path) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "CDKIT%07X", static_cast<unsigned>(hash & 0x0FFFFFFF));
    return text;
}

// What the files beside an image that change the drive looked like: a drive
// is set up again when one of them comes, goes or changes.
std::string setup_stamp(const platform::FileSystem& files, const std::string& path) {
    std::string stamp;
    for (const char* extension : {".profile", ".damage"}) {
        platform::FileStatus status = files.status(beside_image(path, extension));
        stamp += std::to_string(static_cast<int>(status.kind)) + ":" + std::to_string(status.size) +
                 ":" + std::to_string(status.modified) + ";";
    }
    return stamp;
}

}  // namespace

std::shared_ptr<Drive> ImageDriveLayer::drive_for(const std::string& path,
                                                  const platform::FileStatus& status) {
    std::string stamp = setup_stamp(files_, path);
    auto found = loaded_.find(path);
    if (found != loaded_.end() && found->second.size == status.size &&
        found->second.modified == status.modified && found->second.setup == stamp)
        return found->second.drive;

    auto disc = std::make_shared<Disc>();
    Refusal refusal = Refusal::unreadable;
    if (!open_disc(files_, path, *disc, why_, &refusal)) {
        loaded_.erase(path);
        if (refusal != Refusal::unreadable) failure_ = platform::OpenFailure::image_content;
        return nullptr;
    }
    DriveSetup setup;
    if (!find_setup_beside(files_, path, setup, why_)) {
        loaded_.erase(path);
        failure_ = platform::OpenFailure::image_content;
        return nullptr;
    }
    auto drive = std::make_shared<Drive>(std::move(disc), serial_of(path), std::move(setup));
    loaded_[path] = Loaded{status.size, status.modified, stamp, drive};
    return drive;
}

platform::Handle ImageDriveLayer::open(const char* name, std::uint32_t access, std::uint32_t share,
                                       std::uint32_t flags) {
    why_.clear();
    failure_ = platform::OpenFailure::other;
    if (name == nullptr || !asks_for_drive(access)) return below_.open(name, access, share, flags);
    // One look at the file for each open: a program that opens its drive
    // for every command pays no more.
    platform::FileStatus status = files_.status(name);
    if (status.kind != platform::FileKind::regular) return below_.open(name, access, share, flags);
    std::shared_ptr<Drive> drive = drive_for(name, status);
    if (!drive) return platform::kInvalidHandle;
    // The handle still reads the file as it stands; the drive never writes
    // it, so an image the user may only read serves as well.
    platform::Handle handle = below_.open(name, platform::kGenericRead, share, flags);
    if (handle != platform::kInvalidHandle) open_drives_[handle] = std::move(drive);
    return handle;
}

std::string ImageDriveLayer::why_open_failed() {
    return why_.empty() ? below_.why_open_failed() : why_;
}

platform::OpenFailure ImageDriveLayer::open_failure() {
    return why_.empty() ? below_.open_failure() : failure_;
}

bool ImageDriveLayer::close(platform::Handle handle) {
    open_drives_.erase(handle);
    return below_.close(handle);
}

bool ImageDriveLayer::device_control(platform::Handle handle, std::uint32_t code, const void* input,
                                     std::uint32_t input_length, void* output,
                                     std::uint32_t output_length, std::uint32_t* returned) {
    auto found = open_drives_.find(handle);
    if (found == open_drives_.end())
        return below_.device_control(handle, code, input, input_length, output, output_length,
                                     returned);
    std::uint32_t ignored;
    if (returned == nullptr) returned = &ignored;
    *returned = 0;
    Drive& drive = *found->second;
    ControlRequest request{code, input, input_length, output, output_length, returned};
    switch (code) {
        case platform::IOCTL_SCSI_PASS_THROUGH_DIRECT:
            return pass_through(drive, request);
        case platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY:
            return drive_geometry(drive, request);
        case platform::IOCTL_CDROM_MEDIA_REMOVAL:
            return media_removal(drive, request);
        case platform::IOCTL_STORAGE_EJECT_MEDIA:
            return drive.eject();
        case platform::IOCTL_STORAGE_LOAD_MEDIA:
            return drive.load();
        default:
            return false;
    }
}

}  // namespace vdrive
