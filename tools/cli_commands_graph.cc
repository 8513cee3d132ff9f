// The graph subcommand: the type inheritance of an object file (or of one object: the object
// and its type closure) as a Graphviz DOT graph on standard output, an edge from each object to
// each of its types; with --svg the graph is drawn by Graphviz's dot into an SVG file.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli_codes.h"
#include "cli_commands.h"
#include "cli_contents.h"
#include "cli_interchange.h"
#include "cli_session.h"
#include "objdb/objdb.h"

namespace {

// A DOT string: in double quotes, with quotes and backslashes escaped and line ends as \n.
std::string dot_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The objects of the graph: all of objfile, or object and its type closure. Types that are no
// object are kept apart (drawn dashed). 0 or CLI_EXIT_FAILED.
int gather(const char* command, const char* objfile, const char* object,
           std::vector<cli_object>* objects, std::set<std::string>* missing) {
  std::vector<std::string> names;
  if (object != nullptr) names.push_back(object);
  if (cli_read_objects(command, objfile, names, objects) != 0) return CLI_EXIT_FAILED;
  std::set<std::string> seen;
  for (const cli_object& o : *objects) seen.insert(o.name);
  // For one object, follow its types breadth first, each object once.
  for (size_t i = 0; object != nullptr && i < objects->size(); ++i) {
    for (const std::string& type : cli_split_list((*objects)[i].types)) {
      if (seen.count(type) > 0 || missing->count(type) > 0) continue;
      cli_object found;
      if (cli_read_object(objfile, type, &found) == 0) {
        seen.insert(type);
        objects->push_back(found);
      } else {
        missing->insert(type);
      }
    }
  }
  if (object == nullptr) {
    for (const cli_object& o : *objects) {
      for (const std::string& type : cli_split_list(o.types))
        if (seen.count(type) == 0) missing->insert(type);
    }
  }
  return 0;
}

std::string dot_graph(const char* objfile, const std::vector<cli_object>& objects,
                      const std::set<std::string>& missing) {
  std::string dot = "digraph " + dot_string(objfile) + " {\n";
  dot += "  rankdir=BT;\n  node [shape=box];\n";
  for (const cli_object& o : objects) dot += "  " + dot_string(o.name) + ";\n";
  for (const std::string& name : missing)
    dot += "  " + dot_string(name) + " [style=dashed, tooltip=\"no object\"];\n";
  for (const cli_object& o : objects) {
    for (const std::string& type : cli_split_list(o.types))
      dot += "  " + dot_string(o.name) + " -> " + dot_string(type) + ";\n";
  }
  return dot + "}\n";
}

// Runs "dot -Tsvg -o svg" with the graph on its standard input. 0, or CLI_EXIT_FAILED after a
// message (dot missing, or failing).
int draw_svg(const char* command, const std::string& dot, const char* svg) {
  int input[2];
  if (::pipe(input) != 0) return cli_report(command, "cannot run dot: %s", std::strerror(errno));
  pid_t child = ::fork();
  if (child < 0) return cli_report(command, "cannot run dot: %s", std::strerror(errno));
  if (child == 0) {
    ::dup2(input[0], 0);
    ::close(input[0]);
    ::close(input[1]);
    ::execlp("dot", "dot", "-Tsvg", "-o", svg, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  size_t written = 0;
  while (written < dot.size()) {
    ssize_t n = ::write(input[1], dot.data() + written, dot.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(input[1]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return cli_report(command, "dot did not finish");
  if (WEXITSTATUS(status) == 127)
    return cli_report(command, "--svg needs Graphviz's dot, which is not installed");
  if (WEXITSTATUS(status) != 0)
    return cli_report(command, "dot could not draw '%.500s' (exit status %d)", svg,
                      WEXITSTATUS(status));
  return 0;
}

const cli_option graph_options[] = {
    {"svg", 0, 1, 0, "FILE", "draw the graph into FILE as SVG (needs Graphviz's dot)"},
};

int run_graph(const cli_args* a) {
  const char* objfile = a->arguments[0];
  const char* object = a->argument_count > 1 ? a->arguments[1] : nullptr;
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  std::vector<cli_object> objects;
  std::set<std::string> missing;
  int rc = gather(a->command->name, objfile, object, &objects, &missing);
  cli_library_end();
  if (rc != 0) return rc;
  const std::string dot = dot_graph(objfile, objects, missing);
  const char* svg = cli_value(a, "svg");
  if (svg == nullptr) {
    std::fwrite(dot.data(), 1, dot.size(), stdout);
    return 0;
  }
  rc = draw_svg(a->command->name, dot, svg);
  if (rc == 0) cli_say("drew %s\n", svg);
  return rc;
}

}  // namespace

const cli_command cli_command_graph = {
    .name = "graph",
    .usage = "[--svg FILE] OBJFILE [OBJECT]",
    .summary = "Print the type inheritance as a Graphviz DOT graph.",
    .details =
        "An edge leads from each object to each of its types; types that are no object\n"
        "are drawn dashed. With OBJECT only the object and its type closure are drawn.\n"
        "With --svg FILE Graphviz's dot draws the graph into FILE instead.",
    .options = graph_options,
    .option_count = 1,
    .min_arguments = 1,
    .max_arguments = 2,
    .run = run_graph,
    .writes = 0,
};
