#include "testworld_helper.h"

#include <cstdint>

namespace instrumenttest {

std::string WriteTestInstrument(vexsrvtest::WorldScope &world, const std::string &id, const std::string &model,
                                const std::string &identity, const std::string &extra)
{
    world.tree().write("world/" + id + "/instrument.ini", "[Instrument]\nModel=" + model +
                                                              "\nPort=usb\nIdentity=" + identity +
                                                              "\nMemories=Internal\n" + extra);
    world.tree().mkdir("world/" + id + "/Internal");
    return vexsrvtest::WorldScope::connection(id);
}

std::string PatternBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

} // namespace instrumenttest
