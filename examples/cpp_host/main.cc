// A C++ host of objdb over objdb.hpp: it makes a parent object file and a plant object file in
// the folder given, sets values of every kind, reads them back along the type chain and through
// the parent, queries the plant, exports it as object text and imports that into a third file
// (counting the import's progress reports), and checks the copy's integrity.
#include <objdb/objdb.hpp>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  try {
    objdb::session session;
    std::cout << "objdb " << objdb::session::version() << "\n";

    auto base = objdb::object_file::create(dir + "/base");
    base.create_object("pump-1");
    base.set("pump-1", "site", "north hall");

    auto plant = objdb::object_file::create(dir + "/plant");
    plant.create_object("machine");
    plant.set("machine", "maker", "ACME");
    plant.create_object("pump-1", {"machine"});
    plant.set("pump-1", "name", "Feed pump");
    plant.set("pump-1", "ports", std::vector<std::string>{"inlet", "outlet"});
    plant.set("pump-1", "flow", 12.5);
    plant.set_parents({base.path()});

    std::cout << "name: " << plant.at("pump-1", "name").text << "\n";
    std::cout << "flow: " << plant.at("pump-1", "flow").number << "\n";
    std::cout << "ports: " << joined(plant.at("pump-1", "ports").list) << "\n";
    std::cout << "maker, from the type: "
              << plant.at("pump-1", "maker", objdb::lookup::inherit).text << "\n";
    std::cout << "site, from the parent: " << plant.at("pump-1", "site").text << "\n";
    std::cout << "flow 12.5: " << joined(plant.find({{"flow", "12.5"}})) << "\n";
    std::cout << "attributes: " << joined(plant.attributes("pump-1")) << "\n";

    plant.export_text(dir + "/plant.txt");
    int reports = 0;
    std::int64_t last = 0;
    objdb::object_file copy = [&] {
      objdb::progress_scope progress([&](const std::string&, std::int64_t done, std::int64_t) {
        ++reports;
        last = done;
      });
      return objdb::object_file::import_new(dir + "/copy", dir + "/plant.txt");
    }();
    std::cout << "imported: " << joined(copy.objects()) << " (progress reported " << reports
              << " times, up to byte " << last << ")\n";
    for (const char* attribute : {"name", "ports", "flow"}) {
      if (copy.at("pump-1", attribute) != plant.at("pump-1", attribute)) {
        std::cerr << "cpp_host: the copy's " << attribute << " differs\n";
        return 1;
      }
    }
    const objdb::check_report check = copy.check();
    std::cout << "check: " << (check.sound() ? "sound" : "damaged") << ", " << check.objects
              << " objects, " << check.attributes << " attributes\n";
    for (const std::string& problem : check.problems) std::cout << "  " << problem << "\n";
  } catch (const objdb::error& e) {
    std::cerr << "cpp_host: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
