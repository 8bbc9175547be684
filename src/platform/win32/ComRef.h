// A COM interface pointer released at the end of its scope: the Windows
// player's decoder and the Windows tool's picture preparation both hold their
// WIC objects this way.
#pragma once

namespace slidesaver::win32 {

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace slidesaver::win32
