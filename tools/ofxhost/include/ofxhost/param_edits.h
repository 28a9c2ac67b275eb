#pragma once

// The --param NAME=VALUE edits of the programs that drive a plug-in (brellix-ofxhost,
// brellix-overlay-shots), and the status of a run that made them.

#include <ofxhost/host.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ofxhost {

struct ParamEdit {
    std::string name;
    std::string value;
};

// "NAME=VALUE" as an edit (the value may hold '=' too). Throws BadCommandLine (ofxhost/program.h)
// for a text without '=' or with an empty name.
ParamEdit param_edit(const std::string& assignment);

// Makes the edits in order, each as Instance::user_edit_text makes it (throwing HostError as it
// does). Returns how many texts the plug-in did not keep as given; each is said on standard error:
// `PROGRAM: the plug-in did not keep the text "TEXT" given for parameter "NAME"; it holds "HELD"`.
std::size_t make_param_edits(Instance& instance, const std::vector<ParamEdit>& edits,
                             std::string_view program);

// The status of a run that did its work (exit_status.h): posted_an_error when the plug-in posted an
// error message during the run (error_messages_posted) or did not keep `texts_not_kept` of the
// edits' texts, said on standard error; rendered otherwise.
int work_done(std::string_view program, std::size_t texts_not_kept);

}  // namespace ofxhost
