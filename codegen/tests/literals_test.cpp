// The pass that makes two constants added into W one: where the pair goes,
// and where the flags it leaves, a skip or a label keep it. (Programs
// compiled with it run in the gpsim tests; these cases pin the forms.)
#include "kestrel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FoldedLiterals, OneConstantWhereNothingReadsTheFlags)
{
    const std::string use = "\tmovwf\tfsr\n\tmovf\tindf,w\n\taddwf\t_s,f\n\treturn\n";
    const struct {
        const char *name;
        std::string text, want;
    } cases[] = {
        {"address and offset", "_f:\n\tmovf\t_i,w\n\taddlw\tlow(_in)\n\taddlw\t02h\n" + use,
         "_f:\n\tmovf\t_i,w\n\taddlw\tlow(_in+02h)\n" + use},
        {"constant then address", "_f:\n\tmovlw\t02h\n\taddlw\tlow(_out)\n\tcall\t_crc8\n\treturn\n",
         "_f:\n\tmovlw\tlow(02h+_out)\n\tcall\t_crc8\n\treturn\n"},
        {"three numbers", "_f:\n\tmovlw\t250\n\taddlw\t4\n\taddlw\t03h\n" + use, "_f:\n\tmovlw\t1\n" + use},
        // the carry of the second addition is read
        {"carry read", "_f:\n\taddlw\tlow(_in)\n\taddlw\t02h\n\trlf\t_c,f\n\treturn\n",
         "_f:\n\taddlw\tlow(_in)\n\taddlw\t02h\n\trlf\t_c,f\n\treturn\n"},
        // a movlw sets no Z, which the test reads
        {"zero read after movlw", "_f:\n\tmovlw\t02h\n\taddlw\tlow(_out)\n\tbtfsc\tstatus,2\n\treturn\n\tmovwf\t_p\n\treturn\n",
         "_f:\n\tmovlw\t02h\n\taddlw\tlow(_out)\n\tbtfsc\tstatus,2\n\treturn\n\tmovwf\t_p\n\treturn\n"},
        {"after a skip", "_f:\n\tbtfsc\t_h,0\n\taddlw\tlow(_in)\n\taddlw\t02h\n" + use,
         "_f:\n\tbtfsc\t_h,0\n\taddlw\tlow(_in)\n\taddlw\t02h\n" + use},
        {"a label between", "_f:\n\taddlw\tlow(_in)\nl2:\n\taddlw\t02h\n" + use,
         "_f:\n\taddlw\tlow(_in)\nl2:\n\taddlw\t02h\n" + use},
        {"two addresses", "_f:\n\tmovlw\tlow(_a)\n\taddlw\tlow(_b)\n" + use, "_f:\n\tmovlw\tlow(_a)\n\taddlw\tlow(_b)\n" + use},
        {"flags read after a return", "_f:\n\taddlw\tlow(_in)\n\taddlw\t02h\n\treturn\n",
         "_f:\n\taddlw\tlow(_in)\n\taddlw\t02h\n\treturn\n"},
    };
    int family = chip.family;
    chip.family = 2;
    for (const auto &c : cases)
        EXPECT_EQ(peep_fold_literals(c.text), c.want) << c.name;
    chip.family = 1;   // the 12-bit cores have no addlw
    EXPECT_EQ(peep_fold_literals(cases[0].text), cases[0].text);
    chip.family = family;
}

} // namespace
