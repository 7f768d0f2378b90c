#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// Gives a test program one QCoreApplication (event loop, network) for all its tests. Include it in
// exactly one source file of the program.
namespace qt_test_application {
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            application_ = std::make_unique<QCoreApplication>(argc_, argv_);
        }
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[6] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};
inline ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace qt_test_application
