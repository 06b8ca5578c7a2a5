// Two pieces of work at once: one on a thread of its own, one on the caller's.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace store {

/**
 * Runs `other` on a thread of its own while this thread runs `mine`, and returns
 * once both are done. An exception from either (out of memory, say) is thrown
 * here after both have ended, never left to end the program on the other
 * thread; without a thread to be had, this thread runs both.
 */
template<typename Other, typename Mine> void runBeside(Other &&other, Mine &&mine)
{
    std::exception_ptr failed;
    auto guarded = [&] {
        try {
            other();
        } catch (...) {
            failed = std::current_exception();
        }
    };
    std::thread thread;
    try {
        thread = std::thread(guarded);
    } catch (const std::system_error &) {
        guarded();
    }
    try {
        mine();
    } catch (...) {
        if (thread.joinable())
            thread.join();
        throw;
    }
    if (thread.joinable())
        thread.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace store
