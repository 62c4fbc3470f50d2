/*
 * Makes the samples of deferred clips, either on a background thread or on the thread that asks
 * first. Prepare queues a clip's Deferred state for the worker and Samples makes it on the spot;
 * the lock in Deferred::Make lets only one of them do the work. The ready flag is set last, so
 * whoever sees it set can read the samples and the error without a lock. Failures are queued as
 * text, which TakeClipMakeError hands out one at a time.
 */
#include "engine/audio/audio_clip.h"

#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

namespace engine {

namespace {
std::mutex errorsLock;
std::deque<std::string> errors;
// Follows the length of the list so that the usual case, no errors, is answered without taking the
// lock.
std::atomic<size_t> errorCount{0};

void PostError(std::string message) {
    std::lock_guard<std::mutex> hold(errorsLock);
    errors.push_back(std::move(message));
    errorCount.fetch_add(1, std::memory_order_release);
}
}  // namespace

// One background thread that makes queued clips in turn, started by the first Prepare.
// At exit it finishes the clip in hand and drops the rest: nobody will hear them.
class ClipWorker {
public:
    static ClipWorker& Get() {
        static ClipWorker worker;
        return worker;
    }

    // False when no thread could be started; the caller then makes the clip itself.
    bool Queue(std::weak_ptr<AudioClip::Deferred> clip) {
        std::lock_guard<std::mutex> hold(_lock);
        if (!_thread.joinable()) {
            try {
                // The new thread needs the lock held here, so it cannot look at the queue before
                // the clip is in it.
                _thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        _queue.push_back(std::move(clip));
        _wake.notify_one();
        return true;
    }

    ~ClipWorker() {
        {
            // The lock is released before the join below: the worker must take it once more to see
            // _stop and return, so joining with it held would hang.
            std::lock_guard<std::mutex> hold(_lock);
            _stop = true;
            _queue.clear();
        }
        _wake.notify_one();
        if (_thread.joinable()) _thread.join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(_lock);
        while (true) {
            _wake.wait(hold, [this] { return _stop || !_queue.empty(); });
            if (_stop) return;
            std::shared_ptr<AudioClip::Deferred> clip = _queue.front().lock();
            _queue.pop_front();
            if (!clip) continue;  // dropped before its turn
            // Making a clip may take long; with the lock free, Queue does not wait for it.
            hold.unlock();
            clip->Make();
            // This may be the last owner, so the samples are freed before the lock is taken again.
            clip.reset();
            hold.lock();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::weak_ptr<AudioClip::Deferred>> _queue;
    std::thread _thread;
    bool _stop = false;
};

AudioClip::AudioClip(std::string name, size_t frames, Maker make, int sampleRate)
    : _name(std::move(name)), _frames(frames), _sampleRate(sampleRate), _deferred(std::make_shared<Deferred>()) {
    // Deferred has its own name and length because the worker may still hold it after the clip is
    // gone.
    _deferred->make = std::move(make);
    _deferred->name = _name;
    _deferred->frames = frames;
}

void AudioClip::Deferred::Make() {
    std::lock_guard<std::mutex> hold(making);
    // A caller that waited for the lock finds the work done and leaves.
    if (ready.load(std::memory_order_acquire)) return;
    Rendered made = make();
    make = nullptr;  // what it held (the recipe) is not needed again
    // A clip promised as 44100 samples but made with 44000 becomes an error and 44100 zeros, so
    // its length stays as announced.
    if (made.error.empty() && made.samples.size() != frames)
        made.error = "made " + std::to_string(made.samples.size()) + " samples, not " + std::to_string(frames);
    if (made.error.empty()) {
        samples = std::move(made.samples);
    } else {
        error = std::move(made.error);
        samples.assign(frames, 0.0f);
        PostError("Sound: the clip '" + name + "' could not be made (" + error + "); it plays as silence");
    }
    ready.store(true, std::memory_order_release);
}

const std::vector<float>& AudioClip::Samples() const {
    if (!_deferred) return _samples;
    if (!_deferred->ready.load(std::memory_order_acquire)) _deferred->Make();
    return _deferred->samples;
}

void AudioClip::Prepare() const {
    if (!_deferred || _deferred->ready.load(std::memory_order_acquire)) return;
    // Only the first call queues the clip; later ones return even while it is still waiting.
    if (_deferred->queued.exchange(true)) return;
    if (!ClipWorker::Get().Queue(_deferred)) _deferred->Make();
}

const std::string& AudioClip::MakeError() const {
    static const std::string none;
    return _deferred && _deferred->ready.load(std::memory_order_acquire) ? _deferred->error : none;
}

bool TakeClipMakeError(std::string& message) {
    if (errorCount.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> hold(errorsLock);
    if (errors.empty()) return false;
    message = std::move(errors.front());
    errors.pop_front();
    errorCount.fetch_sub(1, std::memory_order_release);
    return true;
}

}  // namespace engine
