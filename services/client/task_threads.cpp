/*
 * Runs posted tasks on a fixed set of threads, with one mutex guarding both the queue and the stop
 * flag that the workers wait on.
 */
#include "services_client/task_threads.h"

namespace services {

TaskThreads::TaskThreads(size_t count) {
    for (size_t i = 0; i < count; ++i) _threads.emplace_back([this] { Run(); });
}

TaskThreads::~TaskThreads() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _tasks.clear();
    }
    _changed.notify_all();
    for (std::thread& t : _threads) t.join();
}

void TaskThreads::Post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _tasks.push_back(std::move(task));
    }
    _changed.notify_one();
}

void TaskThreads::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [&] { return _stopping || !_tasks.empty(); });
        if (_tasks.empty()) return;
        std::function<void()> task = std::move(_tasks.front());
        _tasks.pop_front();
        lock.unlock();
        task();
        // The task's captures are destroyed here, before the mutex is retaken, so a destructor
        // that calls Post cannot deadlock.
        task = nullptr;
        lock.lock();
    }
}

}  // namespace services
