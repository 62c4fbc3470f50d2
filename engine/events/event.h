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
// swap, retry if another writer won); raising reads the list once and takes no lock, so a
// handler that changes the list during a raise affects the next raise, not this one.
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

template <class... Args>
struct Delegate {
    const void* receiver = nullptr;
    const void* operation = nullptr;
    void (*invoke)(const void* receiver, Args... args) = nullptr;
    bool operator==(const Delegate& o) const {
        return receiver == o.receiver && operation == o.operation;
    }

    template <auto Method, class C>
    static Delegate Bind(C* receiver) {
        return {receiver, &OPERATION_TAG<Method>, [](const void* r, Args... args) {
                    (static_cast<C*>(const_cast<void*>(r))->*Method)(args...);
                }};
    }
    template <auto Function>
    static Delegate BindFree() {
        return {nullptr, &OPERATION_TAG<Function>,
                [](const void*, Args... args) { Function(args...); }};
    }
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
        std::shared_ptr<const std::vector<Delegate>> list = _handlers.load(std::memory_order_acquire);
        if (list->empty()) return;
        for (const Delegate& d : *list) d.invoke(d.receiver, args...);
    }

    // Drops every handler (a view clearing its button's listeners before adding its own).
    void Clear() { _handlers.store(std::make_shared<const std::vector<Delegate>>(), std::memory_order_release); }

    bool HasHandlers() const { return !_handlers.load(std::memory_order_acquire)->empty(); }
    size_t HandlerCount() const { return _handlers.load(std::memory_order_acquire)->size(); }
    template <auto Method, class C>
    bool Contains(C* receiver) const {
        auto list = _handlers.load(std::memory_order_acquire);
        Delegate d = Delegate::template Bind<Method>(receiver);
        for (const Delegate& h : *list)
            if (h == d) return true;
        return false;
    }

private:
    template <class Edit>
    void Swap(Edit edit) {
        auto current = _handlers.load(std::memory_order_acquire);
        for (;;) {
            auto next = std::make_shared<std::vector<Delegate>>(*current);
            edit(*next);
            std::shared_ptr<const std::vector<Delegate>> desired = std::move(next);
            if (_handlers.compare_exchange_weak(current, desired, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
                return;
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

    std::atomic<std::shared_ptr<const std::vector<Delegate>>> _handlers;
};

template <class... Args>
class CallbackList {
public:
    using Delegate = detail::Delegate<Args...>;

    template <auto Method, class C>
    void Add(C* receiver) { _handlers.push_back(Delegate::template Bind<Method>(receiver)); }
    template <auto Method, class C>
    void Remove(C* receiver) {
        Delegate d = Delegate::template Bind<Method>(receiver);
        for (size_t i = _handlers.size(); i-- > 0;)
            if (_handlers[i] == d) {
                _handlers.erase(_handlers.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    void Raise(Args... args) const {
        // A copy would allocate; iterate by index so a handler may append safely.
        for (size_t i = 0; i < _handlers.size(); ++i) _handlers[i].invoke(_handlers[i].receiver, args...);
    }
    bool HasHandlers() const { return !_handlers.empty(); }
    size_t HandlerCount() const { return _handlers.size(); }

private:
    std::vector<Delegate> _handlers;
};

}  // namespace engine
