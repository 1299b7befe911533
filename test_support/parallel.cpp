/*
 * Creates the threads first and holds them at a condition variable until go is set, so that their
 * work overlaps as much as possible.
 */
#include "parallel.h"

#include <vector>

#include <condition_variable>
#include <mutex>
#include <thread>

void runInParallel(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::mutex mutex;
    std::condition_variable started;
    bool go = false;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) {
        // i is copied because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                started.wait(lock, [&] { return go; });
            }
            work(i);
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    started.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}
