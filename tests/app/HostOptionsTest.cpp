/*
 * Feeds argument lists through AddHostOptions into a DesktopHostOptions, first one that sets four
 * options and then three that must each raise a ParseError naming the bad value.
 */
#include "app/HostOptions.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

TEST(DesktopHostOptionsTest, TheCommandLineSetsTheHostsOptions) {
    host::DesktopHostOptions o;
    CLI::App cli;
    AddHostOptions(cli, o);
    // Read from the back, this is --lang zh-tw --ads FLAKY and so on; the checks below expect the
    // language normalised and the ad fill matched whatever its case.
    cli.parse(std::vector<std::string>{"0.5", "--attribution-delay", "4", "--ad-seconds", "FLAKY", "--ads", "zh-tw",
                                       "--lang"}); // CLI11 takes the arguments last to first
    EXPECT_EQ(o.lang, "zh_TW");
    EXPECT_EQ(o.ads, host::AdFill::Flaky);
    EXPECT_EQ(o.adSeconds, 4.0);
    EXPECT_EQ(o.attributionDelay, 0.5);

    struct Bad {
        std::vector<std::string> args;
        std::string message;
    } bad[] = {
        {{"chinese", "--lang"}, "not a language and country such as en_US or zh_TW: chinese"},
        {{"some", "--ads"}, "some"},
        {{"-1", "--ad-seconds"}, "-1"},
    };
    for (const auto& b : bad) {
        host::DesktopHostOptions fresh;
        CLI::App again;
        AddHostOptions(again, fresh);
        try {
            // parse() uses up the vector it is given, and `b` is const.
            auto args = b.args;
            again.parse(args);
            ADD_FAILURE() << b.args[1];
        } catch (const CLI::ParseError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}
