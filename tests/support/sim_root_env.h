#pragma once
// One simulation root for a whole test program: the simulation hooks read QV_SIM_ROOT once
// per process, so the root is made before the first test and removed after the last.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_root.h"

struct SimRootEnvironment : ::testing::Environment {
    static inline TestRoot *root = nullptr;
    void SetUp() override
    {
        root = new TestRoot();
        setenv("QV_SIM_ROOT", root->dir.c_str(), 1);
    }
    void TearDown() override
    {
        delete root;
        root = nullptr;
    }
};

inline ::testing::Environment *const kSimRootEnvironment =
    ::testing::AddGlobalTestEnvironment(new SimRootEnvironment);
