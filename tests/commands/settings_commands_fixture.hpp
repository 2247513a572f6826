#pragma once
// The settings commands through the dispatcher, with a movie to store and a folder for backups.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/commands_fixture.hpp"
#include "settings/settings_json.hpp"

namespace vantorel::testing {

class SettingsCommandsTest : public CommandsFixture {
  protected:
    MovieNow movie(std::string title) {
        MovieNow movie;
        movie.title = std::move(title);
        movie.kind = "movie";
        movie.length = 5400;
        movie.started = 1'699'999'000;
        return movie;
    }
    nlohmann::json movie_value(const MovieNow& movie) {
        return nlohmann::json::parse(movie_now_to_json(movie));
    }

    std::filesystem::path backups() {
        const std::filesystem::path folder = m_fixture.folder() / "backups";
        std::filesystem::create_directories(folder);
        return folder;
    }
};

}  // namespace vantorel::testing
