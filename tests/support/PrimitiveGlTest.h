#pragma once
// Fixture bases of the GL tests: an EGL context, or a context and a GpuRasterPrimitive, made once per
// test suite; each test is skipped where either could not be made.
#include "render/gpu/GpuRasterPrimitive.h"

#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <gtest/gtest.h>

namespace kx::test {

// Suite is the deriving fixture, so that every fixture keeps a context of its own. A fixture that
// overrides SetUp calls this one first and returns where IsSkipped().
template <class Suite> class EglGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pinSoftwareRendererThreads();
        context = EglContext::create().release();
    }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override
    {
        if (!context)
            GTEST_SKIP() << "no EGL context";
    }

    static inline EglContext* context = nullptr;
};

// Suite is the deriving fixture, so that every fixture keeps a context and a primitive of its own.
// A fixture that overrides SetUp calls this one first and returns where IsSkipped().
template <class Suite> class PrimitiveGlTest : public EglGlTest<Suite> {
protected:
    using EglGlTest<Suite>::context;

    static void SetUpTestSuite()
    {
        EglGlTest<Suite>::SetUpTestSuite();
        if (!context)
            return;
        primitive = new GpuRasterPrimitive;
        if (primitive->init(shaderSourceDir(), {}) != 0) {
            delete primitive;
            primitive = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete primitive;
        primitive = nullptr;
        EglGlTest<Suite>::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!primitive)
            GTEST_SKIP() << "no EGL context or no primitive";
    }

    static inline GpuRasterPrimitive* primitive = nullptr;
};

} // namespace kx::test
