/*
 * Keeps one atomic count of living holders, raised on construction and lowered on destruction,
 * which Any() reads.
 */
#include "usercommand.h"

#include <atomic>

namespace common {

namespace {

std::atomic<int> g_underWay{0};

} // namespace

UserCommandUnderWay::UserCommandUnderWay()
{
    ++g_underWay;
}

UserCommandUnderWay::~UserCommandUnderWay()
{
    --g_underWay;
}

bool UserCommandUnderWay::Any()
{
    return g_underWay.load() > 0;
}

} // namespace common
