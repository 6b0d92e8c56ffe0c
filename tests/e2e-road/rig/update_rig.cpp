// The update server of the end-to-end suite: the loopback HTTPS rig with a throw-away CA and signing key,
// announcing version 9.9.9 on the stable channel with a signed test installer that records its arguments
// in <marker>. Prints one JSON line {base, ca, pubkey} and serves until its standard input closes.
//   kova_e2e_update_rig <folder for ca.pem> <marker path>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "manifest.hpp"
#include "rig.hpp"

using namespace kova::updater;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <marker>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1], marker = argv[2];
    rig::TestCa ca;
    rig::Server server(ca);
    rig::SigningKey key;
    const std::string installer =
        "#!/bin/sh\nprintf '%s %s' \"$1\" \"$2\" > '" + marker + ".part' && mv '" + marker + ".part' '" + marker + "'\n";
    nlohmann::json m = {{"version", "9.9.9"}, {"notes", "notes of 9.9.9"}, {"pub_date", "2026-12-01T10:00:00Z"},
                        {"platforms", {{platform_key(), {{"url", server.origin() + "/installer"}, {"signature", key.sign_release(rig::as_bytes(installer), "9.9.9", "installer")}}}}}};
    server.route("/stable/latest.json", rig::Answer{200, m.dump()});
    server.route("/installer", rig::Answer{200, installer});
    ca.write_pem(folder + "/ca.pem");
    std::cout << nlohmann::json{{"base", server.origin()}, {"ca", folder + "/ca.pem"}, {"pubkey", key.public_key_b64()}}.dump() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
