/*
 * Turns --param NAME=VALUE arguments into edits, applies them to an instance through
 * user_edit_text and reports on stderr each text the plug-in did not keep. work_done then folds
 * those misses and the plug-in's posted error messages into one exit status.
 */
#include <ofxhost/exit_status.h>
#include <ofxhost/param_edits.h>
#include <ofxhost/program.h>

#include <iostream>

namespace ofxhost {

ParamEdit param_edit(const std::string& assignment)
{
    // The first '=' splits, so "gain=a=b" gives name "gain" and value "a=b", and "gain=" gives an
    // empty value, while "=1" and a text with no '=' are refused.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw BadCommandLine("--param takes NAME=VALUE, got \"" + assignment + "\"");
    return {assignment.substr(0, equals), assignment.substr(equals + 1)};
}

std::size_t make_param_edits(Instance& instance, const std::vector<ParamEdit>& edits,
                             std::string_view program)
{
    // Counts edits, not parameters: the same name given twice and refused twice counts 2.
    std::size_t not_kept = 0;
    for (const ParamEdit& edit : edits) {
        if (instance.user_edit_text(edit.name, edit.value)) continue;
        ++not_kept;
        std::cerr << program << ": the plug-in did not keep the text \"" << edit.value
                  << "\" given for parameter \"" << edit.name << "\"; it holds \""
                  << std::get<std::string>(instance.value(edit.name)) << "\"\n";
    }
    return not_kept;
}

int work_done(std::string_view program, std::size_t texts_not_kept)
{
    const std::size_t errors = error_messages_posted();
    // Either count being non-zero yields posted_an_error; both messages are printed when both
    // counts are non-zero.
    if (errors == 0 && texts_not_kept == 0) return exit_status::rendered;
    if (errors > 0) {
        std::cerr << program << ": the plug-in posted " << errors << " error message"
                  << (errors == 1 ? "" : "s") << " during the run; exit status "
                  << exit_status::posted_an_error << "\n";
    }
    if (texts_not_kept > 0) {
        std::cerr << program << ": the plug-in did not keep " << texts_not_kept << " --param text"
                  << (texts_not_kept == 1 ? "" : "s") << " as given; exit status "
                  << exit_status::posted_an_error << "\n";
    }
    return exit_status::posted_an_error;
}

}  // namespace ofxhost
