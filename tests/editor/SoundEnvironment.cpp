// The editor's tests play real sound into a sound server of the process's own
// (support/SoundServer). Qt reads the server's devices once per process, so it
// is up before any test asks.
#include "support/SoundServer.h"

#include <gtest/gtest.h>

namespace {

class CSoundEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { CSoundServer::Instance().Start(); }
    void TearDown() override { CSoundServer::Instance().Stop(); }
};

[[maybe_unused]] auto* const s_sound = ::testing::AddGlobalTestEnvironment(new CSoundEnvironment);

} // namespace
