#pragma once

#include <memory>
#include <type_traits>

template <class Signature>
class TCallableRef;

// Non-owning reference to a callable R(Args...): two pointers, no allocation, cheap to copy. The
// referenced callable must outlive the reference (a temporary lambda passed straight to the
// function that takes the reference does).
template <class R, class... Args>
class TCallableRef<R(Args...)> {
public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TCallableRef> && std::is_invocable_r_v<R, F&, Args...>)
  TCallableRef(F&& f) noexcept  // implicit: any callable converts at the call
      : object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call([](void* o, Args... args) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(args...); }) {}

  R operator()(Args... args) const { return call(object, args...); }

private:
  void* object;              // not owned: the caller's callable
  R (*call)(void*, Args...);  // invokes object
};
