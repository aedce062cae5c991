#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/exceptions.h"
#include "framework/object.h"
#include "framework/runtime.h"

namespace fw {

template <class Signature>
class Delegate;

// A handler object: a method bound to its target, made by
// RuntimeCreateDelegate.
template <class R, class... Args>
class Delegate<R(Args...)> : public Object {
 public:
  Delegate(std::function<R(Args...)> call, std::string signature)
      : call_(std::move(call)), signature_(std::move(signature)) {}

  // Calls the method on its target and gives back its result unchanged.
  // Raises NilObjectException when the target was held weakly and has gone.
  R Invoke(Args... args) const { return call_(std::forward<Args>(args)...); }
  // The signature text given at creation, e.g. "( PushButton )".
  const std::string& Signature() const { return signature_; }

 private:
  std::function<R(Args...)> call_;
  std::string signature_;
};

template <class Signature>
class Event;

// An event of one object, to which handler objects are attached. Handlers run
// in the order they were attached, each through RuntimeDispatchEvent, so an
// exception leaving a handler goes to the framework's unhandled-exception
// handling and does not reach the control that fired the event.
//
// An event with a Boolean result asks whether anyone objects: the handlers run
// until one returns True, and the event's result is True then. A handler that
// raises is taken as an objection, because it cannot have agreed.
template <class R, class... Args>
class Event<R(Args...)> {
  static_assert(std::is_void_v<R> || std::is_same_v<R, bool>, "an event gives nothing or a Boolean");

 public:
  using Handler = Delegate<R(Args...)>;

  // Attaches `handler` after those attached before; a nil handler is ignored.
  void AddHandler(std::shared_ptr<Handler> handler) {
    if (handler) handlers_.push_back(std::move(handler));
  }
  bool HasHandlers() const { return !handlers_.empty(); }
  // Drops every handler, as the owner does when it goes away.
  void Clear() { handlers_.clear(); }

  // Fires the event; `context` names it in a report of an unhandled exception.
  R Fire(const std::string& context, Args... args) const {
    // A handler may attach handlers; it does not change this firing.
    const std::vector<std::shared_ptr<Handler>> handlers = handlers_;
    if constexpr (std::is_void_v<R>) {
      for (const auto& handler : handlers) {
        RuntimeDispatchEvent([&] { handler->Invoke(args...); }, context);
      }
    } else {
      for (const auto& handler : handlers) {
        bool objected = true;
        RuntimeDispatchEvent([&] { objected = handler->Invoke(args...); }, context);
        if (objected) return true;
      }
      return false;
    }
  }

 private:
  std::vector<std::shared_ptr<Handler>> handlers_;
};

// Makes a handler object that calls `method` on `target`. With `weak` the
// handler holds the target through a weak reference and raises
// NilObjectException when called after the target has gone; otherwise it
// keeps the target alive. `signature` describes the method, e.g.
// "( HTMLViewer, String ) as Boolean". Raises NilObjectException for a nil
// target.
template <class T, class C, class R, class... Args>
std::shared_ptr<Delegate<R(Args...)>> RuntimeCreateDelegate(const std::shared_ptr<T>& target, R (C::*method)(Args...),
                                                            std::string signature, bool weak) {
  static_assert(std::is_base_of_v<C, T>, "the method belongs to the target's class");
  if (!target) throw NilObjectException("A handler needs a target object");
  std::function<R(Args...)> call;
  if (weak) {
    call = [held = std::weak_ptr<T>(target), method](Args... args) -> R {
      const std::shared_ptr<T> object = held.lock();
      if (!object) throw NilObjectException("The handler's target object no longer exists");
      return ((*object).*method)(std::forward<Args>(args)...);
    };
  } else {
    call = [held = target, method](Args... args) -> R { return ((*held).*method)(std::forward<Args>(args)...); };
  }
  return std::make_shared<Delegate<R(Args...)>>(std::move(call), std::move(signature));
}

// Attaches `handler` to `event` (main thread only). Raises NilObjectException
// for a nil handler.
template <class R, class... Args>
void RuntimeAddEventHandler(Event<R(Args...)>& event, std::shared_ptr<Delegate<R(Args...)>> handler) {
  RuntimeCheckMainThread();
  if (!handler) throw NilObjectException("A nil handler cannot be attached to an event");
  event.AddHandler(std::move(handler));
}

}  // namespace fw
