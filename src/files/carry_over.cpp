#include "files/detail/carry_over.hpp"

#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zufra {
namespace {

// Room for the longest list of attribute names and the longest value the
// kernel allows, held statically so that carrying over needs neither the
// heap (which may have no room left) nor much stack.
constinit char from_names[XATTR_LIST_MAX];
constinit char to_names[XATTR_LIST_MAX];
constinit char value[XATTR_SIZE_MAX];
constinit char present[XATTR_SIZE_MAX];

// The names of `fd`'s extended attributes into `names`, each ended by a NUL
// (none where the file system keeps none); false on failure.
bool attribute_names(int fd, char (&names)[XATTR_LIST_MAX], std::string_view& listed) {
  const ssize_t size = ::flistxattr(fd, names, sizeof names);
  if (size < 0) {
    listed = {};
    return errno == ENOTSUP;
  }
  listed = {names, static_cast<std::size_t>(size)};
  return true;
}

// The value of extended attribute `name` of `fd` into `buffer`; false on
// failure.
bool attribute_value(int fd, const char* name, char (&buffer)[XATTR_SIZE_MAX],
                     std::string_view& got) {
  const ssize_t size = ::fgetxattr(fd, name, buffer, sizeof buffer);
  if (size < 0) return false;
  got = {buffer, static_cast<std::size_t>(size)};
  return true;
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
  std::string_view from_list;
  std::string_view to_list;
  if (!attribute_names(from, from_names, from_list) || !attribute_names(to, to_names, to_list)) {
    return false;
  }
  for (std::size_t at = 0; at < to_list.size(); at = to_list.find('\0', at) + 1) {
    const char* name = to_list.data() + at;
    if (!listed(from_list, name) && ::fremovexattr(to, name) != 0) return false;
  }
  for (std::size_t at = 0; at < from_list.size(); at = from_list.find('\0', at) + 1) {
    const char* name = from_list.data() + at;
    std::string_view wanted;
    if (!attribute_value(from, name, value, wanted)) return false;
    // A value the new file already has (a security label, say) is left alone,
    // since setting it may need a privilege that keeping it does not.
    std::string_view has;
    if (listed(to_list, name) && attribute_value(to, name, present, has) && has == wanted) continue;
    if (::fsetxattr(to, name, wanted.data(), wanted.size(), 0) != 0) return false;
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
