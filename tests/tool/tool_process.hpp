// Running the zynkey tool as a process in the end-to-end tests: files, the tool under test, and
// one run with a given standard input, working folder and XDG_DATA_HOME.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

namespace fs = std::filesystem;

inline const fs::path fixtures = fs::path(ZYN_TEST_SOURCE_DIR) / "tests" / "tool" / "fixtures";

// The tool under test: the one in the build folder, or the installed one that the ctest
// tool.installed names in ZYNKEY_TOOL_UNDER_TEST.
inline std::string toolPath() {
    const char* installed = std::getenv("ZYNKEY_TOOL_UNDER_TEST");
    return installed != nullptr && *installed != '\0' ? installed : ZYNKEY_TOOL;
}
inline bool testingInstalledTool() { return toolPath() != ZYNKEY_TOOL; }

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs the tool with the arguments and standard input in the folder cwd, with XDG_DATA_HOME
// set to dataHome and the variables of `environment` set as well; standard input and output
// pass through files in `scratch`.
inline Outcome runTool(const std::vector<std::string>& args, const std::string& input, const fs::path& scratch,
                       const fs::path& cwd, const fs::path& dataHome,
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    writeFile(scratch / "stdin", input);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open((scratch / "stdin").c_str(), O_RDONLY), 0);
        dup2(open((scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open((scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        std::string tool = toolPath();
        std::vector<std::string> copy = args;
        std::vector<char*> argv{tool.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch / "stdout"), readFile(scratch / "stderr")};
}

}  // namespace tool_test
