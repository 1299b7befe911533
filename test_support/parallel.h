#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) .. work(count - 1) on count threads started together, and
// waits for all of them.
void runInParallel(std::size_t count, const std::function<void(std::size_t)>& work);
