#include "files/carry_over.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace zufra {
namespace {

// The value of extended attribute `name` of `fd`; false on failure.
bool attribute_value(int fd, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The names of `fd`'s extended attributes, each ended by a NUL (none where
// the file system keeps none); false on failure.
bool attribute_names(int fd, std::string& names) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool listed(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    if (names.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

// Gives `to` exactly the extended attributes of `from`: those it lacks
// removed (a default ACL of the folder, say), the others set to `from`'s
// values. False where one cannot be read or set.
bool copy_attributes(int from, int to) {
  std::string from_names;
  std::string to_names;
  if (!attribute_names(from, from_names) || !attribute_names(to, to_names)) return false;
  for (std::size_t at = 0; at < to_names.size(); at = to_names.find('\0', at) + 1) {
    const char* name = to_names.c_str() + at;
    if (!listed(from_names, name) && ::fremovexattr(to, name) != 0) return false;
  }
  std::string value;
  std::string present;
  for (std::size_t at = 0; at < from_names.size(); at = from_names.find('\0', at) + 1) {
    const char* name = from_names.c_str() + at;
    if (!attribute_value(from, name, value)) return false;
    // A value the new file already has (a security label, say) is left alone,
    // since setting it may need a privilege that keeping it does not.
    if (listed(to_names, name) && attribute_value(to, name, present) && present == value) continue;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Whether `to` has the file flags (chattr's) of `from` that a user may set;
// a file system without them leaves both at none.
bool same_flags(int from, int to) {
  int from_flags = 0;
  int to_flags = 0;
  ::ioctl(from, FS_IOC_GETFLAGS, &from_flags);
  ::ioctl(to, FS_IOC_GETFLAGS, &to_flags);
  return ((static_cast<unsigned>(from_flags) ^ static_cast<unsigned>(to_flags)) &
          static_cast<unsigned>(FS_FL_USER_MODIFIABLE)) == 0;
}

}  // namespace

bool carry_over(int from, const struct stat& old, int to) {
  struct stat fresh {};
  if (::fstat(to, &fresh) != 0) return false;
  if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
      ::fchown(to, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // The bits last, so that they set an ACL's mask as the old file has it.
  return copy_attributes(from, to) && same_flags(from, to) &&
         ::fchmod(to, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

}  // namespace zufra
