#pragma once
// Reference-counted objects and the smart pointer that holds them.
//
// An Unknown starts with ONE reference, owned by whoever created it: wrap a
// fresh object with ComPtr<T>::Adopt (or use MakeObject), never with the
// AddRef-ing constructor. The last Release calls OnFinalRelease, which
// deletes the object; an object that lives inside another (a sink held by
// value) overrides OnFinalRelease to do nothing.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/base/types.h"
#include "platform/ole/codes.h"
#include "platform/ole/guid.h"

namespace tolvex::ole {

class Unknown {
 public:
  Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  virtual ~Unknown() = default;

  uint32_t AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) OnFinalRelease();
    return left;
  }
  uint32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

  // On success *out holds one reference of the interface asked for:
  // IID_IUnknown gives an Unknown*, IID_IDispatch, a class's own dispatch
  // interface ids, event interface ids and IID_IConnectionPointContainer give
  // a Dispatch* (see dispatch.h). E_NOINTERFACE otherwise.
  virtual HResult QueryInterface(const Guid& iid, void** out);

 protected:
  virtual void OnFinalRelease() { delete this; }

 private:
  std::atomic<uint32_t> refs_{1};
};

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Takes over the caller's reference.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : p_(o.get()) {
    if (p_) p_->AddRef();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(ComPtr<U>&& o) noexcept : p_(o.Detach()) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Takes over a reference (releases the one held).
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // A pointer of another class of the same object (dynamic_cast; no
  // interface query).
  template <class U>
  ComPtr<U> As() const {
    return ComPtr<U>(dynamic_cast<U*>(p_));
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// new T(args...) with its one reference handed to the result.
template <class T, class... A>
ComPtr<T> MakeObject(A&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<A>(args)...));
}

}  // namespace tolvex::ole
