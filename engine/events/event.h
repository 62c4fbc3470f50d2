// Events: multicast callbacks with typed arguments.
//
//   Event<int> GoldIncrease;
//   GoldIncrease.Add<&EarnGoldController::OnGoldIncrease>(controller);
//   GoldIncrease.Raise(5);                 // handlers run in the order added
//   GoldIncrease.Remove<&EarnGoldController::OnGoldIncrease>(controller);
//
// A handler is identified by its receiver and its operation, so a connection is removed by
// naming the same pair again; removing one that is not there changes nothing. Adding and
// removing swap the whole handler list atomically (read, build the new list, compare-and-
// swap, retry if another writer won); raising reads the list once, holding no lock while
// handlers run, so a handler that changes the list during a raise affects the next raise,
// not this one.
//
// `CallbackList` is the plain variant: the same handlers, changed by a plain read and write.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace engine {

namespace detail {
// One address per operation: the identity of a handler's operation, safe from the linker
// folding identical thunks together.
template <auto Operation>
inline constexpr char OPERATION_TAG = 0;

// The class that declares a member function.
template <class M>
struct MethodClass;
template <class K, class R, class... A>
struct MethodClass<R (K::*)(A...)> { using type = K; };
template <class K, class R, class... A>
struct MethodClass<R (K::*)(A...) const> { using type = K; };
template <class K, class R, class... A>
struct MethodClass<R (K::*)(A...) noexcept> { using type = K; };
template <class K, class R, class... A>
struct MethodClass<R (K::*)(A...) const noexcept> { using type = K; };

template <class... Args>
struct Delegate {
    const void* receiver = nullptr;
    const void* operation = nullptr;
    void (*invoke)(const void* receiver, Args... args) = nullptr;
    bool operator==(const Delegate& o) const {
        return receiver == o.receiver && operation == o.operation;
    }

    // The receiver is kept as the object of the operation's own class, so one object named
    // through a derived pointer and through a base pointer (at another address with multiple
    // bases) is the same receiver.
    template <auto Method, class C>
    static Delegate Bind(C* receiver) {
        using K = typename MethodClass<decltype(Method)>::type;
        const K* self = receiver;
        return {self, &OPERATION_TAG<Method>, [](const void* r, Args... args) {
                    (static_cast<K*>(const_cast<void*>(r))->*Method)(args...);
                }};
    }
    template <auto Function>
    static Delegate BindFree() {
        return {nullptr, &OPERATION_TAG<Function>,
                [](const void*, Args... args) { Function(args...); }};
    }
};

// A shared_ptr that threads read and compare-and-swap. std::atomic<std::shared_ptr> would
// do, but this library's load releases its internal lock with relaxed ordering, so a later
// writer's store is not ordered after the load's read (a data race that thread sanitizer
// reports, and a real one on weakly ordered CPUs). Here the lock is held for one pointer copy
// or comparison, with acquire/release; a raise holds it only while taking its copy.
template <class T>
class AtomicShared {
public:
    explicit AtomicShared(std::shared_ptr<const T> p) : _ptr(std::move(p)) {}

    std::shared_ptr<const T> Load() const {
        Lock();
        std::shared_ptr<const T> p = _ptr;
        Unlock();
        return p;
    }
    // Installs `desired` if the pointer is still `expected`; else loads the current one into
    // `expected`. A replaced list is let go after the lock is released.
    bool CompareExchange(std::shared_ptr<const T>& expected, std::shared_ptr<const T> desired) {
        Lock();
        bool same = _ptr == expected;
        if (same)
            _ptr.swap(desired);
        else
            expected = _ptr;
        Unlock();
        return same;
    }
    void Store(std::shared_ptr<const T> p) {
        Lock();
        _ptr.swap(p);
        Unlock();
    }

private:
    void Lock() const {
        while (_lock.test_and_set(std::memory_order_acquire))
            while (_lock.test(std::memory_order_relaxed)) {
            }
    }
    void Unlock() const { _lock.clear(std::memory_order_release); }

    mutable std::atomic_flag _lock;
    std::shared_ptr<const T> _ptr;
};
}  // namespace detail

template <class... Args>
class Event {
public:
    using Delegate = detail::Delegate<Args...>;

    Event() : _handlers(std::make_shared<const std::vector<Delegate>>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    template <auto Method, class C>
    void Add(C* receiver) { Swap([&](std::vector<Delegate>& l) { l.push_back(Delegate::template Bind<Method>(receiver)); }); }
    template <auto Method, class C>
    void Remove(C* receiver) { RemoveDelegate(Delegate::template Bind<Method>(receiver)); }
    template <auto Function>
    void Add() { Swap([&](std::vector<Delegate>& l) { l.push_back(Delegate::template BindFree<Function>()); }); }
    template <auto Function>
    void Remove() { RemoveDelegate(Delegate::template BindFree<Function>()); }

    void Raise(Args... args) const {
        std::shared_ptr<const std::vector<Delegate>> list = _handlers.Load();
        if (list->empty()) return;
        for (const Delegate& d : *list) d.invoke(d.receiver, args...);
    }

    // Drops every handler (a view clearing its button's listeners before adding its own).
    void Clear() { _handlers.Store(std::make_shared<const std::vector<Delegate>>()); }

    bool HasHandlers() const { return !_handlers.Load()->empty(); }
    size_t HandlerCount() const { return _handlers.Load()->size(); }
    template <auto Method, class C>
    bool Contains(C* receiver) const {
        auto list = _handlers.Load();
        Delegate d = Delegate::template Bind<Method>(receiver);
        for (const Delegate& h : *list)
            if (h == d) return true;
        return false;
    }

private:
    template <class Edit>
    void Swap(Edit edit) {
        std::shared_ptr<const std::vector<Delegate>> current = _handlers.Load();
        for (;;) {
            auto next = std::make_shared<std::vector<Delegate>>(*current);
            edit(*next);
            if (_handlers.CompareExchange(current, std::move(next))) return;
        }
    }
    void RemoveDelegate(const Delegate& d) {
        Swap([&](std::vector<Delegate>& l) {
            for (size_t i = l.size(); i-- > 0;)
                if (l[i] == d) {  // the last equal handler goes
                    l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
        });
    }

    detail::AtomicShared<std::vector<Delegate>> _handlers;
};

template <class... Args>
class CallbackList {
public:
    using Delegate = detail::Delegate<Args...>;

    template <auto Method, class C>
    void Add(C* receiver) {
        Edit([&](std::vector<Delegate>& l) { l.push_back(Delegate::template Bind<Method>(receiver)); });
    }
    template <auto Method, class C>
    void Remove(C* receiver) {
        Delegate d = Delegate::template Bind<Method>(receiver);
        Edit([&](std::vector<Delegate>& l) {
            for (size_t i = l.size(); i-- > 0;)
                if (l[i] == d) {
                    l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
        });
    }
    // Calls the list as it was when the raise began, like an event: a handler that removes
    // itself does not make the next one be skipped. Holding the list costs no allocation.
    void Raise(Args... args) const {
        std::shared_ptr<const std::vector<Delegate>> list = _handlers;
        if (!list) return;
        for (const Delegate& d : *list) d.invoke(d.receiver, args...);
    }
    bool HasHandlers() const { return _handlers && !_handlers->empty(); }
    size_t HandlerCount() const { return _handlers ? _handlers->size() : 0; }

private:
    // A plain read of the list, a new list, a plain write.
    template <class F>
    void Edit(F edit) {
        auto next = _handlers ? std::make_shared<std::vector<Delegate>>(*_handlers)
                              : std::make_shared<std::vector<Delegate>>();
        edit(*next);
        _handlers = std::move(next);
    }

    std::shared_ptr<const std::vector<Delegate>> _handlers;
};

}  // namespace engine
