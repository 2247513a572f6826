#pragma once
// A window-state file in a fresh folder, with its raw text to write and read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/temp_dir.hpp"
#include "shell/json_window_state.hpp"

namespace vantorel::testing {

class WindowStateFileTest : public ::testing::Test {
  protected:
    void write(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir m_temp;
    std::filesystem::path m_file = m_temp.path() / "config" / window_state_file_name;
    JsonWindowState m_state{m_file};
};

}  // namespace vantorel::testing
