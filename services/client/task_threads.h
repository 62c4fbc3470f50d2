// TaskThreads: a few threads started once, for the online client's blocking helpers (the
// loopback port waiting for the browser, the scripted browser), so that starting one of them
// on the main thread costs a queue push, never a thread's creation.
//
// Destruction waits for the tasks under way to end (they must be bounded or stoppable) and
// drops the ones not yet started.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

class TaskThreads {
public:
    explicit TaskThreads(size_t count);
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    void Post(std::function<void()> task);

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace services
