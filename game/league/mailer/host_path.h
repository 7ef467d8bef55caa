// A host path built in place (the mailer's folders are Linux paths from league.cfg, used as
// written): up to platform::kHostPathMax - 1 bytes, nothing allocated. A path that did not fit
// is marked too long (and keeps what fitted before): its user refuses it with kDosPathNotFound.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/files/dos_file.h"

class HostPath {
 public:
  HostPath() = default;
  explicit HostPath(std::string_view text) { Append(text); }

  HostPath& Append(std::string_view text) {
    if (too_long_ || size_ + text.size() >= sizeof text_) {
      too_long_ = true;
      return *this;
    }
    if (!text.empty()) std::memcpy(text_ + size_, text.data(), text.size());
    size_ += text.size();
    text_[size_] = '\0';
    return *this;
  }
  // `name` below this path: a slash in between unless the path is empty or ends in one.
  HostPath& Join(std::string_view name) {
    if (size_ > 0 && text_[size_ - 1] != '/') Append("/");
    return Append(name);
  }

  bool too_long() const { return too_long_; }
  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, size_); }
  std::size_t size() const { return size_; }

 private:
  char text_[platform::kHostPathMax] = {};
  std::size_t size_ = 0;
  bool too_long_ = false;
};
