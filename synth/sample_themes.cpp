/*
 * Supplies the vocabulary of the sample texts, kept as space-separated strings that split turns
 * into vectors. Each accessor builds its list on the first call and then returns a reference to
 * the same static object, so references to single words, which the word pickers pass along, stay
 * valid between calls. The order and repetition of words affect the generated text, so an edit
 * here changes what a given seed produces.
 */
#include "synth/sample_themes.h"

#include <sstream>

namespace sample_text {

namespace {

// Extraction skips any run of whitespace, so no word is empty. Adjacent string literals are joined
// without a separator, which is why each one but the last of a list ends in a space: without it
// "orchard" and "barn" would become "orchardbarn".
std::vector<std::string> split(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

// The order of the themes counts as well: a limit of N keeps the first N, and the index sets when
// in the year a theme peaks.
const std::vector<Theme>& themes() {
  // A word's place in its list sets how often it is drawn: zipf_pick weighs harvest 1/2, wheat 1/3
  // and farmer 1/4. Each list needs at least one word, because zipf_pick falls back on the last.
  static const std::vector<Theme> all = {
      {"farming", split("harvest wheat farmer tractor barley field soil seeds crops orchard "
                        "barn cattle sheep plough irrigation fertilizer hay meadow rainfall "
                        "greenhouse vineyard grain pasture dairy goats pigs poultry compost "
                        "acres silo fences weeds drought apples pears maize beans pumpkins "
                        "shepherd rancher")},
      {"space", split("telescope galaxy planet orbit comet asteroid nebula rocket astronaut "
                      "satellite moon lunar solar eclipse meteor stars constellation cosmos "
                      "gravity spacecraft launch observatory jupiter saturn mars venus crater "
                      "supernova quasar spectrum zenith probe capsule shuttle orbiter cosmic")},
      {"cooking", split("recipe oven flour butter sugar garlic onion simmer bake roast skillet "
                        "knife sauce pepper salt dough pastry soup broth noodles rice spices "
                        "basil oregano cinnamon vanilla kitchen chef dessert tomato cheese cream "
                        "whisk grill steamed dumplings marinade")},
      {"football", split("goal striker referee stadium league match penalty midfielder defender "
                         "goalkeeper tournament coach season fans trophy championship kickoff "
                         "dribble tackle offside header corner pitch whistle jersey squad "
                         "transfer derby semifinal victory defeat scored")},
      {"computing", split("software compiler server database kernel network router keyboard "
                          "laptop processor memory algorithm debugging code program browser "
                          "password encryption cloud cluster backup terminal script python "
                          "function variable bug patch download upload bandwidth firmware")},
      {"finance", split("market stocks shares investors dividend inflation interest bank loan "
                        "mortgage bonds portfolio currency exchange broker profit revenue budget "
                        "taxes deficit credit debt savings pension fund trader equity auditor "
                        "invoice payroll")},
      {"health", split("doctor nurse hospital patient vaccine clinic surgery fever medicine "
                       "diagnosis symptoms therapy pharmacy prescription ambulance cardiology "
                       "virus infection antibiotics recovery vitamins dentist surgeon allergy "
                       "bandage checkup")},
  };
  return all;
}

// pick_word draws evenly from this list, so the repeats are the weighting: "the" fills 3 of 38
// entries and makes up about 8% of the glue words. Removing the duplicates would flatten that.
const std::vector<std::string>& glue_words() {
  static const std::vector<std::string> words = split(
      "the the the a a an and and of of to to in in is was with for on at this that "
      "we our my it its very our their they he she there some all from by");
  return words;
}

// No word is repeated here, so all 26 are equally likely; at the default share of 0.08 each makes
// up about 0.3% of the words written.
const std::vector<std::string>& common_words() {
  static const std::vector<std::string> words = split(
      "today yesterday people week year news local new good great really think said "
      "time day morning evening city town friends family big small best first last");
  return words;
}

}  // namespace sample_text
