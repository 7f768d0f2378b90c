#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// A program that draws (fonts, PDF pages) defines TESSARINE_TEST_GUI_APPLICATION and links QtGui.
#ifdef TESSARINE_TEST_GUI_APPLICATION
#include <QGuiApplication>
#endif

// Gives a test program one QCoreApplication (event loop, network; a QGuiApplication when asked for)
// for all its tests. Include it in exactly one source file of the program.
namespace qt_test_application {
#ifdef TESSARINE_TEST_GUI_APPLICATION
using Application = QGuiApplication;
#else
using Application = QCoreApplication;
#endif
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            application_ = std::make_unique<Application>(argc_, argv_);
        }
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[6] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<Application> application_;
};
inline ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace qt_test_application
