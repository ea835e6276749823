// Stand-in for the macOS scripting host. It runs only the script shapes the Zodi sends:
//     [on run argv]
//     do shell script <text> [with administrator privileges]
//     [end run]
// where <text> joins string literals and `quoted form of (item N of argv)` with "&". The text
// becomes a /bin/sh command in which every argv item is single-quoted, so nothing in an
// argument is ever run. The administrator prompt is recorded in the stand-in root and
// answered from a setting there ("approve" by default, or "cancel").
#include "StandInSupport.h"

#include <cctype>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace valso::zodi::standin;

namespace
{
const std::string toolName = "osascript";

std::string shellQuote (const std::string& text)
{
    std::string quoted = "'";

    for (const auto c : text)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }

    return quoted + "'";
}

class ScriptParser
{
public:
    ScriptParser (const std::string& textToParse, const std::vector<std::string>& arguments)
        : text (textToParse), argv (arguments)
    {
    }

    /** Translates `do shell script ...`; false (with error set) for anything else. */
    bool parse (std::string& command, bool& withAdministratorPrivileges)
    {
        if (! expectWords ("do shell script"))
            return failWith ("expected \"do shell script\"");

        bool expectTerm = true;

        for (;;)
        {
            skipSpaces();

            if (position >= text.size())
                break;

            if (expectTerm)
            {
                if (text[position] == '"')
                {
                    std::string literal;

                    if (! readLiteral (literal))
                        return false;

                    command += literal;
                }
                else if (expectWords ("quoted form of"))
                {
                    std::string item;

                    if (! readArgvItem (item))
                        return false;

                    command += shellQuote (item);
                }
                else
                    return failWith ("expected a string or \"quoted form of\"");

                expectTerm = false;
                continue;
            }

            if (text[position] == '&')
            {
                ++position;
                expectTerm = true;
                continue;
            }

            if (expectWords ("with administrator privileges"))
            {
                withAdministratorPrivileges = true;
                skipSpaces();

                if (position < text.size())
                    return failWith ("unexpected text after \"with administrator privileges\"");

                break;
            }

            return failWith ("expected \"&\" or \"with administrator privileges\"");
        }

        if (expectTerm)
            return failWith ("the shell command is incomplete");

        return true;
    }

    std::string error;

private:
    const std::string& text;
    const std::vector<std::string>& argv;
    size_t position = 0;

    bool failWith (const std::string& message)
    {
        error = "syntax error: " + message + " at character " + std::to_string (position + 1);
        return false;
    }

    void skipSpaces()
    {
        while (position < text.size() && std::isspace (static_cast<unsigned char> (text[position])))
            ++position;
    }

    bool expectWords (const std::string& words)
    {
        skipSpaces();
        size_t at = position;
        size_t index = 0;

        while (index < words.size())
        {
            if (words[index] == ' ')
            {
                if (at >= text.size() || ! std::isspace (static_cast<unsigned char> (text[at])))
                    return false;

                while (at < text.size() && std::isspace (static_cast<unsigned char> (text[at])))
                    ++at;

                ++index;
                continue;
            }

            if (at >= text.size() || text[at] != words[index])
                return false;

            ++at;
            ++index;
        }

        // A whole word must end here.
        if (at < text.size() && (std::isalnum (static_cast<unsigned char> (text[at])) || text[at] == '_'))
            return false;

        position = at;
        return true;
    }

    bool readLiteral (std::string& literal)
    {
        ++position;

        while (position < text.size())
        {
            const auto c = text[position++];

            if (c == '"')
                return true;

            if (c == '\\')
            {
                if (position >= text.size())
                    break;

                const auto escaped = text[position++];

                if (escaped == 'n')
                    literal += '\n';
                else if (escaped == 't')
                    literal += '\t';
                else if (escaped == '"' || escaped == '\\')
                    literal += escaped;
                else
                    return failWith ("unknown escape in a string");

                continue;
            }

            literal += c;
        }

        return failWith ("unterminated string");
    }

    bool readArgvItem (std::string& item)
    {
        skipSpaces();

        if (position >= text.size() || text[position] != '(')
            return failWith ("expected \"(item N of argv)\"");

        ++position;

        if (! expectWords ("item"))
            return failWith ("expected \"item\"");

        skipSpaces();
        const auto start = position;

        while (position < text.size() && std::isdigit (static_cast<unsigned char> (text[position])))
            ++position;

        if (start == position || position - start > 6)
            return failWith ("expected an item number");

        const auto index = std::stoul (text.substr (start, position - start));

        if (! expectWords ("of argv"))
            return failWith ("expected \"of argv\"");

        skipSpaces();

        if (position >= text.size() || text[position] != ')')
            return failWith ("expected \")\"");

        ++position;

        if (index < 1 || index > argv.size())
        {
            error = "execution error: Can't get item " + std::to_string (index) + " of the arguments. (-1728)";
            return false;
        }

        item = argv[index - 1];
        return true;
    }
};

int runShell (const std::string& command)
{
    const auto child = ::fork();

    if (child < 0)
        return 127;

    if (child == 0)
    {
        ::execl ("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*> (nullptr));
        ::_exit (127);
    }

    int status = 0;

    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return 127;

    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    return 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> lines, arguments;
    int i = 1;

    for (; i + 1 < argc && std::string (argv[i]) == "-e"; i += 2)
        lines.emplace_back (argv[i + 1]);

    for (; i < argc; ++i)
        arguments.emplace_back (argv[i]);

    if (lines.empty())
        return fail (toolName, "only scripts given with -e are supported");

    // "on run argv" ... "end run" around one statement, or the statement alone.
    std::string statement;

    if (lines.size() == 3 && lines[0] == "on run argv" && lines[2] == "end run")
        statement = lines[1];
    else if (lines.size() == 1)
        statement = lines[0];
    else
        return fail (toolName, "unsupported script shape");

    std::string command;
    bool elevated = false;
    ScriptParser parser (statement, arguments);

    if (! parser.parse (command, elevated))
        return fail (toolName, parser.error);

    if (elevated)
    {
        // A test may run the Zodi under an unprivileged effective uid; the approved
        // administrator command runs as root again.
        if (::getuid() == 0 && ::geteuid() != 0)
            ::seteuid (0);

        appendRecord ("prompts.log", "administrator prompt");

        if (readSetting ("prompt-answer") == "cancel")
        {
            std::cerr << "0:0: execution error: User canceled. (-128)" << std::endl;
            return 1;
        }
    }

    const auto status = runShell (command);

    if (status != 0)
    {
        std::cerr << "0:0: execution error: The command exited with a non-zero status. (" << status << ")" << std::endl;
        return 1;
    }

    return 0;
}
