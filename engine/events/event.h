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
//
// Connections: `Add` returns a `Connection` that can remove that handler later; a controller
// keeps them in a `ConnectionBag` and drops all of its wiring with one `DisconnectAll()`:
//
//   _connections += model.GoldIncrease.Add<&EarnGoldController::OnGoldIncrease>(this);
//   ...
//   _connections.DisconnectAll();          // every handler added above is gone
//
// A connection refers to its event weakly: disconnecting after the event's owner is gone
// (a view destroyed first) does nothing instead of touching freed memory.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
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
// The part of an event that its connections can outlive it by: type-erased removal.
struct EventCore {
    virtual ~EventCore() = default;
    virtual void RemoveHandler(const void* receiver, const void* operation) = 0;
};
}  // namespace detail

// One handler added to one event; `Disconnect` removes it (once), and does nothing when the
// event no longer exists. Copying a connection copies the right to remove that one handler.
class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::EventCore> event, const void* receiver, const void* operation)
        : _event(std::move(event)), _receiver(receiver), _operation(operation) {}

    void Disconnect() {
        if (auto event = _event.lock()) event->RemoveHandler(_receiver, _operation);
        _event.reset();
    }
    bool Connected() const { return !_event.expired(); }

private:
    std::weak_ptr<detail::EventCore> _event;
    const void* _receiver = nullptr;
    const void* _operation = nullptr;
};

// The connections a module made, removed together, newest first (the reverse of wiring).
// Destroying the bag disconnects what is still in it.
class ConnectionBag {
public:
    ConnectionBag() = default;
    ConnectionBag(const ConnectionBag&) = delete;
    ConnectionBag& operator=(const ConnectionBag&) = delete;
    ~ConnectionBag() { DisconnectAll(); }

    ConnectionBag& operator+=(Connection connection) {
        _connections.push_back(std::move(connection));
        return *this;
    }
    void DisconnectAll() {
        for (size_t i = _connections.size(); i-- > 0;) _connections[i].Disconnect();
        _connections.clear();
    }
    size_t Size() const { return _connections.size(); }
    bool Empty() const { return _connections.empty(); }

private:
    std::vector<Connection> _connections;
};

template <class... Args>
class Event {
public:
    using Delegate = detail::Delegate<Args...>;

    Event() : _core(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    template <auto Method, class C>
    Connection Add(C* receiver) { return AddDelegate(Delegate::template Bind<Method>(receiver)); }
    template <auto Method, class C>
    void Remove(C* receiver) { _core->RemoveDelegate(Delegate::template Bind<Method>(receiver)); }
    template <auto Function>
    Connection Add() { return AddDelegate(Delegate::template BindFree<Function>()); }
    template <auto Function>
    void Remove() { _core->RemoveDelegate(Delegate::template BindFree<Function>()); }

    void Raise(Args... args) const {
        std::shared_ptr<const std::vector<Delegate>> list = _core->handlers.Load();
        if (list->empty()) return;
        for (const Delegate& d : *list) d.invoke(d.receiver, args...);
    }

    // Drops every handler (a view clearing its button's listeners before adding its own).
    void Clear() { _core->handlers.Store(std::make_shared<const std::vector<Delegate>>()); }

    bool HasHandlers() const { return !_core->handlers.Load()->empty(); }
    size_t HandlerCount() const { return _core->handlers.Load()->size(); }
    template <auto Method, class C>
    bool Contains(C* receiver) const {
        auto list = _core->handlers.Load();
        Delegate d = Delegate::template Bind<Method>(receiver);
        for (const Delegate& h : *list)
            if (h == d) return true;
        return false;
    }

private:
    // The handler list lives in a shared core so that connections can hold it weakly.
    struct Core final : detail::EventCore {
        Core() : handlers(std::make_shared<const std::vector<Delegate>>()) {}

        template <class Edit>
        void Swap(Edit edit) {
            std::shared_ptr<const std::vector<Delegate>> current = handlers.Load();
            for (;;) {
                auto next = std::make_shared<std::vector<Delegate>>(*current);
                edit(*next);
                if (handlers.CompareExchange(current, std::move(next))) return;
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
        void RemoveHandler(const void* receiver, const void* operation) override {
            Delegate d;
            d.receiver = receiver;
            d.operation = operation;
            RemoveDelegate(d);
        }

        detail::AtomicShared<std::vector<Delegate>> handlers;
    };

    Connection AddDelegate(const Delegate& d) {
        _core->Swap([&](std::vector<Delegate>& l) { l.push_back(d); });
        return Connection(_core, d.receiver, d.operation);
    }

    std::shared_ptr<Core> _core;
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
