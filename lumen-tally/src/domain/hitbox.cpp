/*
 * Maps a car body to a hitbox family from its numeric id, its display name, or both. Two constant
 * tables hold the data, and each is turned into a cached search form on first use: the ids are
 * sorted for binary search and the names are normalised for comparison. Classification tries the
 * id first and turns to the name only when the id is absent or unlisted. Listed names and the name
 * asked for pass through the same normalisation, so a change to it affects both sides at once. The
 * raw tables are also handed out as read-only views.
 */
#include "lumen_tally/domain/hitbox.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace lumen_tally {
namespace {

using BodyIdEntry = HitboxBodyId;
using BodyNameEntry = HitboxBodyName;

// clang-format off
constexpr BodyIdEntry kBodyIds[] = {
    // Breakout
    {22, HitboxFamily::Breakout}, {1416, HitboxFamily::Breakout}, {1894, HitboxFamily::Breakout}, {1932, HitboxFamily::Breakout},
    {3031, HitboxFamily::Breakout}, {3311, HitboxFamily::Breakout}, {6243, HitboxFamily::Breakout}, {6489, HitboxFamily::Breakout},
    {7651, HitboxFamily::Breakout}, {7696, HitboxFamily::Breakout}, {7890, HitboxFamily::Breakout}, {7901, HitboxFamily::Breakout},
    {8006, HitboxFamily::Breakout}, {8360, HitboxFamily::Breakout}, {8361, HitboxFamily::Breakout}, {8565, HitboxFamily::Breakout},
    {8566, HitboxFamily::Breakout}, {8669, HitboxFamily::Breakout}, {9357, HitboxFamily::Breakout}, {10697, HitboxFamily::Breakout},
    {10698, HitboxFamily::Breakout}, {10817, HitboxFamily::Breakout}, {10822, HitboxFamily::Breakout}, {11038, HitboxFamily::Breakout},
    {11394, HitboxFamily::Breakout}, {11505, HitboxFamily::Breakout}, {11677, HitboxFamily::Breakout}, {11800, HitboxFamily::Breakout},
    {11933, HitboxFamily::Breakout}, {11949, HitboxFamily::Breakout}, {12173, HitboxFamily::Breakout}, {12315, HitboxFamily::Breakout},
    {12361, HitboxFamily::Breakout}, {12484, HitboxFamily::Breakout},
    // Dominus
    {29, HitboxFamily::Dominus}, {403, HitboxFamily::Dominus}, {597, HitboxFamily::Dominus}, {600, HitboxFamily::Dominus},
    {1018, HitboxFamily::Dominus}, {1171, HitboxFamily::Dominus}, {1286, HitboxFamily::Dominus}, {1675, HitboxFamily::Dominus},
    {1689, HitboxFamily::Dominus}, {1883, HitboxFamily::Dominus}, {2070, HitboxFamily::Dominus}, {2268, HitboxFamily::Dominus},
    {2666, HitboxFamily::Dominus}, {2950, HitboxFamily::Dominus}, {2951, HitboxFamily::Dominus}, {3155, HitboxFamily::Dominus},
    {3156, HitboxFamily::Dominus}, {3157, HitboxFamily::Dominus}, {3265, HitboxFamily::Dominus}, {3426, HitboxFamily::Dominus},
    {3875, HitboxFamily::Dominus}, {3879, HitboxFamily::Dominus}, {3880, HitboxFamily::Dominus}, {4014, HitboxFamily::Dominus},
    {4155, HitboxFamily::Dominus}, {4367, HitboxFamily::Dominus}, {4472, HitboxFamily::Dominus}, {4473, HitboxFamily::Dominus},
    {4745, HitboxFamily::Dominus}, {4770, HitboxFamily::Dominus}, {4781, HitboxFamily::Dominus}, {4861, HitboxFamily::Dominus},
    {4864, HitboxFamily::Dominus}, {5709, HitboxFamily::Dominus}, {5773, HitboxFamily::Dominus}, {5823, HitboxFamily::Dominus},
    {5858, HitboxFamily::Dominus}, {5964, HitboxFamily::Dominus}, {5979, HitboxFamily::Dominus}, {6122, HitboxFamily::Dominus},
    {6244, HitboxFamily::Dominus}, {6247, HitboxFamily::Dominus}, {6260, HitboxFamily::Dominus}, {6836, HitboxFamily::Dominus},
    {7211, HitboxFamily::Dominus}, {7337, HitboxFamily::Dominus}, {7338, HitboxFamily::Dominus}, {7341, HitboxFamily::Dominus},
    {7343, HitboxFamily::Dominus}, {7415, HitboxFamily::Dominus}, {7512, HitboxFamily::Dominus}, {7532, HitboxFamily::Dominus},
    {7593, HitboxFamily::Dominus}, {7772, HitboxFamily::Dominus}, {8454, HitboxFamily::Dominus}, {9053, HitboxFamily::Dominus},
    {9088, HitboxFamily::Dominus}, {9089, HitboxFamily::Dominus}, {9140, HitboxFamily::Dominus}, {9388, HitboxFamily::Dominus},
    {9894, HitboxFamily::Dominus}, {10094, HitboxFamily::Dominus}, {10440, HitboxFamily::Dominus}, {10441, HitboxFamily::Dominus},
    {10694, HitboxFamily::Dominus}, {10695, HitboxFamily::Dominus}, {11016, HitboxFamily::Dominus}, {11095, HitboxFamily::Dominus},
    {11315, HitboxFamily::Dominus}, {11336, HitboxFamily::Dominus}, {11534, HitboxFamily::Dominus}, {11941, HitboxFamily::Dominus},
    {11996, HitboxFamily::Dominus}, {12106, HitboxFamily::Dominus}, {12142, HitboxFamily::Dominus}, {12262, HitboxFamily::Dominus},
    {12286, HitboxFamily::Dominus}, {12325, HitboxFamily::Dominus}, {12382, HitboxFamily::Dominus}, {12563, HitboxFamily::Dominus},
    {12669, HitboxFamily::Dominus},
    // Hybrid
    {28, HitboxFamily::Hybrid}, {31, HitboxFamily::Hybrid}, {1159, HitboxFamily::Hybrid}, {1317, HitboxFamily::Hybrid},
    {1624, HitboxFamily::Hybrid}, {1856, HitboxFamily::Hybrid}, {2269, HitboxFamily::Hybrid}, {3451, HitboxFamily::Hybrid},
    {3582, HitboxFamily::Hybrid}, {3702, HitboxFamily::Hybrid}, {5470, HitboxFamily::Hybrid}, {5488, HitboxFamily::Hybrid},
    {5879, HitboxFamily::Hybrid}, {7012, HitboxFamily::Hybrid}, {9084, HitboxFamily::Hybrid}, {9085, HitboxFamily::Hybrid},
    {9427, HitboxFamily::Hybrid}, {10044, HitboxFamily::Hybrid}, {10805, HitboxFamily::Hybrid}, {11138, HitboxFamily::Hybrid},
    {11141, HitboxFamily::Hybrid}, {11379, HitboxFamily::Hybrid}, {11932, HitboxFamily::Hybrid}, {12569, HitboxFamily::Hybrid},
    {12652, HitboxFamily::Hybrid},
    // Merc
    {30, HitboxFamily::Merc}, {4780, HitboxFamily::Merc}, {7336, HitboxFamily::Merc}, {7477, HitboxFamily::Merc},
    {7815, HitboxFamily::Merc}, {7979, HitboxFamily::Merc}, {10689, HitboxFamily::Merc}, {11098, HitboxFamily::Merc},
    {11736, HitboxFamily::Merc}, {11905, HitboxFamily::Merc}, {11950, HitboxFamily::Merc}, {12318, HitboxFamily::Merc},
    {12335, HitboxFamily::Merc},
    // Octane
    {21, HitboxFamily::Octane}, {23, HitboxFamily::Octane}, {25, HitboxFamily::Octane}, {26, HitboxFamily::Octane},
    {27, HitboxFamily::Octane}, {402, HitboxFamily::Octane}, {404, HitboxFamily::Octane}, {523, HitboxFamily::Octane},
    {607, HitboxFamily::Octane}, {625, HitboxFamily::Octane}, {723, HitboxFamily::Octane}, {1172, HitboxFamily::Octane},
    {1295, HitboxFamily::Octane}, {1300, HitboxFamily::Octane}, {1475, HitboxFamily::Octane}, {1478, HitboxFamily::Octane},
    {1533, HitboxFamily::Octane}, {1568, HitboxFamily::Octane}, {1623, HitboxFamily::Octane}, {2665, HitboxFamily::Octane},
    {2853, HitboxFamily::Octane}, {2919, HitboxFamily::Octane}, {2949, HitboxFamily::Octane}, {4284, HitboxFamily::Octane},
    {4318, HitboxFamily::Octane}, {4319, HitboxFamily::Octane}, {4320, HitboxFamily::Octane}, {4782, HitboxFamily::Octane},
    {4906, HitboxFamily::Octane}, {5020, HitboxFamily::Octane}, {5039, HitboxFamily::Octane}, {5188, HitboxFamily::Octane},
    {5361, HitboxFamily::Octane}, {5547, HitboxFamily::Octane}, {5713, HitboxFamily::Octane}, {5837, HitboxFamily::Octane},
    {5951, HitboxFamily::Octane}, {6939, HitboxFamily::Octane}, {7947, HitboxFamily::Octane}, {7948, HitboxFamily::Octane},
    {8383, HitboxFamily::Octane}, {8806, HitboxFamily::Octane}, {8807, HitboxFamily::Octane}, {10896, HitboxFamily::Octane},
    {10897, HitboxFamily::Octane}, {10900, HitboxFamily::Octane}, {10901, HitboxFamily::Octane}, {11314, HitboxFamily::Octane},
    {11603, HitboxFamily::Octane}, {12104, HitboxFamily::Octane}, {12105, HitboxFamily::Octane},
    // Plank
    {24, HitboxFamily::Plank}, {803, HitboxFamily::Plank}, {1603, HitboxFamily::Plank}, {1691, HitboxFamily::Plank},
    {1919, HitboxFamily::Plank}, {3594, HitboxFamily::Plank}, {3614, HitboxFamily::Plank}, {3622, HitboxFamily::Plank},
    {4268, HitboxFamily::Plank}, {5265, HitboxFamily::Plank}, {7052, HitboxFamily::Plank}, {8524, HitboxFamily::Plank},
};

// Spellings are stored as displayed and normalised when first searched, so variants in case,
// spacing or ASCII punctuation need no entry of their own. A second entry is needed where letters
// or digits differ: "Peregrine TT" and "Perigrine TT" become peregrinett and perigrinett, and an
// "&" vanishes while "and" leaves three letters. Accented letters are written as UTF-8 bytes in
// hex escapes. Such an escape takes in every hex digit that follows it, which works here because
// the next letter is n or g; before a letter from a to f the literal would have to be split.
constexpr BodyNameEntry kBodyNames[] = {
    // Breakout
    {HitboxFamily::Breakout, "1966 Cadillac DeVille"},
    {HitboxFamily::Breakout, "Ace"},
    {HitboxFamily::Breakout, "Animus GP"},
    {HitboxFamily::Breakout, "Aston Martin Valhalla"},
    {HitboxFamily::Breakout, "Azura"},
    {HitboxFamily::Breakout, "Breakout"},
    {HitboxFamily::Breakout, "Breakout Type-S"},
    {HitboxFamily::Breakout, "Breakout X"},
    {HitboxFamily::Breakout, "Cyberpunk Quadra"},
    {HitboxFamily::Breakout, "Cyclone"},
    {HitboxFamily::Breakout, "Diesel"},
    {HitboxFamily::Breakout, "Emperor"},
    {HitboxFamily::Breakout, "Emperor II"},
    {HitboxFamily::Breakout, "Emperor II: Frozen"},
    {HitboxFamily::Breakout, "Emperor II: Scorched"},
    {HitboxFamily::Breakout, "Fast & Furious Mazda RX-7"},
    {HitboxFamily::Breakout, "Ferrari F40"},
    {HitboxFamily::Breakout, "Fast and Furious Mazda-RX7"},
    {HitboxFamily::Breakout, "Fuse"},
    {HitboxFamily::Breakout, "Havoc"},
    {HitboxFamily::Breakout, "Chevrolet Corvette Stingray"},
    {HitboxFamily::Breakout, "Chevrolet Corvette ZR1"},
    {HitboxFamily::Breakout, "Komodo"},
    {HitboxFamily::Breakout, "Mako"},
    {HitboxFamily::Breakout, "McLaren Senna"},
    {HitboxFamily::Breakout, "Megastar"},
    {HitboxFamily::Breakout, "Nexus"},
    {HitboxFamily::Breakout, "Nexus SC"},
    {HitboxFamily::Breakout, "Pontiac Firebird"},
    {HitboxFamily::Breakout, "Porsche 918 Spyder"},
    {HitboxFamily::Breakout, "Quadra Turbo-R"},
    {HitboxFamily::Breakout, "Redline"},
    {HitboxFamily::Breakout, "Revolver"},
    {HitboxFamily::Breakout, "Samurai"},
    {HitboxFamily::Breakout, "The Incredibile"},
    {HitboxFamily::Breakout, "Whiplash"},
    // Dominus
    {HitboxFamily::Dominus, "'89 Batmobile"},
    {HitboxFamily::Dominus, "007's Aston Martin DBS"},
    {HitboxFamily::Dominus, "007's Aston Martin Valhalla"},
    {HitboxFamily::Dominus, "Admiral"},
    {HitboxFamily::Dominus, "Aftershock"},
    {HitboxFamily::Dominus, "Back To The Future Time Machine"},
    {HitboxFamily::Dominus, "Batmobile (1989)"},
    {HitboxFamily::Dominus, "Batmobile (2022)"},
    {HitboxFamily::Dominus, "Bumblebee Car"},
    {HitboxFamily::Dominus, "Bumblebee"},
    {HitboxFamily::Dominus, "BMW M3 (E30)"},
    {HitboxFamily::Dominus, "BMW M2 Racing"},
    {HitboxFamily::Dominus, "BMW M4 GT3 EVO"},
    {HitboxFamily::Dominus, "BMW M240i"},
    {HitboxFamily::Dominus, "Chikara"},
    {HitboxFamily::Dominus, "Chikara G1"},
    {HitboxFamily::Dominus, "Chikara GXT"},
    {HitboxFamily::Dominus, "DeLorean Time Machine"},
    {HitboxFamily::Dominus, "Diestro"},
    {HitboxFamily::Dominus, "Dodge Charger Daytona Scat Pack"},
    {HitboxFamily::Dominus, "Dodger Charger Daytona Scat Pack"},
    {HitboxFamily::Dominus, "Dominus"},
    {HitboxFamily::Dominus, "Dominus: Neon"},
    {HitboxFamily::Dominus, "Dominus GT"},
    {HitboxFamily::Dominus, "Ecto-1"},
    {HitboxFamily::Dominus, "Ecto-1 (Ghostbusters)"},
    {HitboxFamily::Dominus, "Fast & Furious Dodge Charger"},
    {HitboxFamily::Dominus, "Fast and Furious Dodge Charger"},
    {HitboxFamily::Dominus, "Fast & Furious Dodge Charger SRT Hellcat"},
    {HitboxFamily::Dominus, "Ferrari 296 GTB"},
    {HitboxFamily::Dominus, "Ford Mustang Shelby GT350R RLE"},
    {HitboxFamily::Dominus, "Ford Mustang Shelby GT500"},
    {HitboxFamily::Dominus, "Ford Mustang GTD"},
    {HitboxFamily::Dominus, "Gazella GT"},
    {HitboxFamily::Dominus, "Gazella GT (Hot Wheels)"},
    {HitboxFamily::Dominus, "Guardian"},
    {HitboxFamily::Dominus, "Guardian G1"},
    {HitboxFamily::Dominus, "Guardian GXT"},
    {HitboxFamily::Dominus, "Homer's Car"},
    {HitboxFamily::Dominus, "Hotshot"},
    {HitboxFamily::Dominus, "Ice Charger"},
    {HitboxFamily::Dominus, "Imperator DT5"},
    {HitboxFamily::Dominus, "K.I.T.T."},
    {HitboxFamily::Dominus, "K.I.T.T. (Knight Rider)"},
    {HitboxFamily::Dominus, "Lamborghini Countach LPI 800-4"},
    {HitboxFamily::Dominus, "Lamborghini Huracan STO"},
    {HitboxFamily::Dominus, "Lamborghini Hurac\xc3\xa1n STO"},
    {HitboxFamily::Dominus, "Lightning McQueen"},
    {HitboxFamily::Dominus, "Lightning McQueen Car"},
    {HitboxFamily::Dominus, "Lockjaw"},
    {HitboxFamily::Dominus, "Maestro"},
    {HitboxFamily::Dominus, "Magnifique"},
    {HitboxFamily::Dominus, "Magnifique GXT"},
    {HitboxFamily::Dominus, "Mamba"},
    {HitboxFamily::Dominus, "Masamune"},
    {HitboxFamily::Dominus, "Maven"},
    {HitboxFamily::Dominus, "Maverick"},
    {HitboxFamily::Dominus, "Maverick G1"},
    {HitboxFamily::Dominus, "Maverick GXT"},
    {HitboxFamily::Dominus, "McLaren 570S"},
    {HitboxFamily::Dominus, "McLaren 765LT"},
    {HitboxFamily::Dominus, "McLaren P1"},
    {HitboxFamily::Dominus, "Mercedes-AMG GT 63 S"},
    {HitboxFamily::Dominus, "Mercedes-Benz CLA"},
    {HitboxFamily::Dominus, "MR11"},
    {HitboxFamily::Dominus, "MR11 (Hot Wheels)"},
    {HitboxFamily::Dominus, "NASCAR Chevrolet Camaro"},
    {HitboxFamily::Dominus, "NASCAR Ford Mustang"},
    {HitboxFamily::Dominus, "NASCAR Toyota Camry"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Chevrolet Camaro"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Chevrolet Camaro (2022)"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Ford Mustang"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Ford Mustang (2022)"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Toyota Camry"},
    {HitboxFamily::Dominus, "NASCAR Next Gen Toyota Camry (2022)"},
    {HitboxFamily::Dominus, "Nemesis"},
    {HitboxFamily::Dominus, "Nissan 350Z"},
    {HitboxFamily::Dominus, "Nissan Fairlady Z"},
    {HitboxFamily::Dominus, "Nissan Fairlady Z RLE"},
    {HitboxFamily::Dominus, "Nissan Z Performance"},
    {HitboxFamily::Dominus, "Nissan Z Performance Car"},
    {HitboxFamily::Dominus, "Peregrine TT"},
    {HitboxFamily::Dominus, "Perigrine TT"},
    {HitboxFamily::Dominus, "Porsche 911 GT3 RS"},
    {HitboxFamily::Dominus, "Porsche 911 Turbo"},
    {HitboxFamily::Dominus, "Porsche 911 Turbo RLE"},
    {HitboxFamily::Dominus, "Ripper"},
    {HitboxFamily::Dominus, "Ronin"},
    {HitboxFamily::Dominus, "Ronin G1"},
    {HitboxFamily::Dominus, "Ronin GXT"},
    {HitboxFamily::Dominus, "Samus' Gunship"},
    {HitboxFamily::Dominus, "Samus' Gunship (Nintendo Exclusive)"},
    {HitboxFamily::Dominus, "Scorpion"},
    {HitboxFamily::Dominus, "Tyranno"},
    {HitboxFamily::Dominus, "Tyranno GXT"},
    {HitboxFamily::Dominus, "Werewolf"},
    {HitboxFamily::Dominus, "Zefira"},
    // Hybrid
    {HitboxFamily::Hybrid, "Beskar"},
    {HitboxFamily::Hybrid, "Chrysler Pacifica"},
    {HitboxFamily::Hybrid, "Endo"},
    {HitboxFamily::Hybrid, "Esper"},
    {HitboxFamily::Hybrid, "Fast & Furious Nissan Skyline"},
    {HitboxFamily::Hybrid, "Fast and Furious Nissan Skyline"},
    {HitboxFamily::Hybrid, "Fast & Furious Pontiac Fiero"},
    {HitboxFamily::Hybrid, "Fast and Furious Pontiac Fiero"},
    {HitboxFamily::Hybrid, "Hearse"},
    {HitboxFamily::Hybrid, "Insidio"},
    {HitboxFamily::Hybrid, "Jager 619"},
    {HitboxFamily::Hybrid, "J\xc3\xa4ger 619"},
    {HitboxFamily::Hybrid, "J\xc3\xa4ger 619 RS"},
    {HitboxFamily::Hybrid, "Lamborghini Urus"},
    {HitboxFamily::Hybrid, "Lamborghini Urus SE"},
    {HitboxFamily::Hybrid, "Nimbus"},
    {HitboxFamily::Hybrid, "Nissan Silvia"},
    {HitboxFamily::Hybrid, "Nissan Silvia RLE"},
    {HitboxFamily::Hybrid, "Nissan Skyline GT-R"},
    {HitboxFamily::Hybrid, "Nissan Skyline GT-R (R32)"},
    {HitboxFamily::Hybrid, "Primo"},
    {HitboxFamily::Hybrid, "R3MX"},
    {HitboxFamily::Hybrid, "R3MX GXT"},
    {HitboxFamily::Hybrid, "RAM 1500 RHO"},
    {HitboxFamily::Hybrid, "Rivian R1S"},
    {HitboxFamily::Hybrid, "Tesla Cybertruck"},
    {HitboxFamily::Hybrid, "Tygris"},
    {HitboxFamily::Hybrid, "Venom"},
    {HitboxFamily::Hybrid, "Void Burn"},
    {HitboxFamily::Hybrid, "X-Devil"},
    {HitboxFamily::Hybrid, "X-Devil MK2"},
    // Merc
    {HitboxFamily::Merc, "Battle Bus"},
    {HitboxFamily::Merc, "Behemoth"},
    {HitboxFamily::Merc, "Chevrolet Astro"},
    {HitboxFamily::Merc, "Defender D7X-R"},
    {HitboxFamily::Merc, "Ford Bronco Raptor RLE"},
    {HitboxFamily::Merc, "Merc"},
    {HitboxFamily::Merc, "The Mystery Machine"},
    {HitboxFamily::Merc, "Nomad"},
    {HitboxFamily::Merc, "Nomad GXT"},
    {HitboxFamily::Merc, "Pizza Planet Delivery Truck"},
    {HitboxFamily::Merc, "Recoil AV"},
    {HitboxFamily::Merc, "Stampede"},
    {HitboxFamily::Merc, "Turtle Van"},
    // Octane
    {HitboxFamily::Octane, "007's Aston Martin DB5"},
    {HitboxFamily::Octane, "Armadillo"},
    {HitboxFamily::Octane, "Armadillo (Xbox Exclusive)"},
    {HitboxFamily::Octane, "Backfire"},
    {HitboxFamily::Octane, "BMW 1 Series"},
    {HitboxFamily::Octane, "BMW 1 Series RLE"},
    {HitboxFamily::Octane, "Bone Shaker"},
    {HitboxFamily::Octane, "Corlay"},
    {HitboxFamily::Octane, "Dingo"},
    {HitboxFamily::Octane, "Fast 4WD"},
    {HitboxFamily::Octane, "Fast 4WD (Hot Wheels)"},
    {HitboxFamily::Octane, "Fennec"},
    {HitboxFamily::Octane, "Fennec ZR-F"},
    {HitboxFamily::Octane, "Ford F-150 RLE"},
    {HitboxFamily::Octane, "Ford Mustang Mach-E RLE"},
    {HitboxFamily::Octane, "Gizmo"},
    {HitboxFamily::Octane, "Grog"},
    {HitboxFamily::Octane, "Harbinger"},
    {HitboxFamily::Octane, "Harbinger GXT"},
    {HitboxFamily::Octane, "Hogsticker"},
    {HitboxFamily::Octane, "Hogsticker (Xbox Exclusive)"},
    {HitboxFamily::Octane, "Honda Civic Type R"},
    {HitboxFamily::Octane, "Honda Civic Type R-LE"},
    {HitboxFamily::Octane, "Jackal"},
    {HitboxFamily::Octane, "Jurassic Jeep Wrangler"},
    {HitboxFamily::Octane, "Jeep Wrangler Rubicon"},
    {HitboxFamily::Octane, "Marauder"},
    {HitboxFamily::Octane, "Mario NSR"},
    {HitboxFamily::Octane, "Luigi NSR"},
    {HitboxFamily::Octane, "Mudcat"},
    {HitboxFamily::Octane, "Mudcat G1"},
    {HitboxFamily::Octane, "Mudcat GXT"},
    {HitboxFamily::Octane, "Octane"},
    {HitboxFamily::Octane, "Octane ZSR"},
    {HitboxFamily::Octane, "Outlaw"},
    {HitboxFamily::Octane, "Outlaw GXT"},
    {HitboxFamily::Octane, "Patty Wagon"},
    {HitboxFamily::Octane, "Proteus"},
    {HitboxFamily::Octane, "Psyclops"},
    {HitboxFamily::Octane, "Road Hog"},
    {HitboxFamily::Octane, "Road Hog XL"},
    {HitboxFamily::Octane, "Scarab"},
    {HitboxFamily::Octane, "Shokunin"},
    {HitboxFamily::Octane, "Shokunin GXT"},
    {HitboxFamily::Octane, "Sweet Tooth"},
    {HitboxFamily::Octane, "Sweet Tooth (PlayStation Exclusive)"},
    {HitboxFamily::Octane, "Takumi"},
    {HitboxFamily::Octane, "Takumi RX-T"},
    {HitboxFamily::Octane, "The Dark Knight's Tumbler"},
    {HitboxFamily::Octane, "The Dark Knight Tumbler"},
    {HitboxFamily::Octane, "Triton"},
    {HitboxFamily::Octane, "Twinzer"},
    {HitboxFamily::Octane, "Volkswagen Golf GTI"},
    {HitboxFamily::Octane, "Volkswagen Golf GTI RLE"},
    {HitboxFamily::Octane, "Vulcan"},
    {HitboxFamily::Octane, "Xentari"},
    {HitboxFamily::Octane, "Zippy"},
    // Plank
    {HitboxFamily::Plank, "'16 Batmobile"},
    {HitboxFamily::Plank, "Batmobile (2016)"},
    {HitboxFamily::Plank, "Bugatti Centodieci"},
    {HitboxFamily::Plank, "Artemis"},
    {HitboxFamily::Plank, "Artemis G1"},
    {HitboxFamily::Plank, "Artemis GXT"},
    {HitboxFamily::Plank, "Centio"},
    {HitboxFamily::Plank, "Centio V17"},
    {HitboxFamily::Plank, "Formula 1 2021"},
    {HitboxFamily::Plank, "Formula 1 2022"},
    {HitboxFamily::Plank, "Mantis"},
    {HitboxFamily::Plank, "Paladin"},
    {HitboxFamily::Plank, "Sentinel"},
    {HitboxFamily::Plank, "Twin Mill III"},
};
// clang-format on

// The id table sorted by id, for lookup.
const std::vector<BodyIdEntry>& ids_by_value() {
  // A function-local static is built on the first call and kept until the program exits, and the
  // language runs its initialiser once even when several threads arrive together. A program that
  // never classifies by id never pays for the copy and the sort. The vector is const afterwards,
  // so concurrent lookups need no lock.
  static const std::vector<BodyIdEntry> sorted = [] {
    // kBodyIds is constexpr and cannot be reordered in place, and its grouping by family is also
    // what hitbox_body_ids() shows to callers, so the sort works on a copy.
    std::vector<BodyIdEntry> v(std::begin(kBodyIds), std::end(kBodyIds));
    // The source table ascends only inside each family block: Breakout ends at 12484 and Dominus
    // starts again at 29. A binary search over that order would miss listed ids, so the whole
    // range is sorted on body_id, the same key that classify_hitbox_family compares. The result
    // begins 21 (Octane), 22 (Breakout), 23 (Octane), 24 (Plank). std::sort does not keep equal
    // elements in their source order, so an id listed under two families would have no defined
    // winner; keep each id in one block.
    std::sort(v.begin(), v.end(), [](const BodyIdEntry& a, const BodyIdEntry& b) { return a.body_id < b.body_id; });
    return v;
  }();
  return sorted;
}

// The normalised form of every listed name, in search order.
const std::vector<std::pair<std::string, HitboxFamily>>& normalized_names() {
  // Normalising allocates and walks every name, so it is done once and the keys are kept beside
  // their families. Like the sorted ids, the list is built on first need; a lookup that succeeds
  // by id never triggers it.
  static const std::vector<std::pair<std::string, HitboxFamily>> keys = [] {
    std::vector<std::pair<std::string, HitboxFamily>> v;
    // One slot per listed name is set aside up front, so the vector does not have to move its
    // strings while it fills.
    v.reserve(std::size(kBodyNames));
    // Entries keep the order of kBodyNames, and the search stops at the first equal key. If two
    // listed names ever normalise to the same text, the earlier one therefore decides the family.
    // The keys must come from normalize_car_body_name, because the name asked for is reduced by
    // that function too and a different rule here would make equal names miss each other.
    for (const BodyNameEntry& e : kBodyNames) v.emplace_back(normalize_car_body_name(e.name), e.family);
    return v;
  }();
  return keys;
}

}  // namespace

// The returned views point at string literals, so they stay valid for the whole run and callers
// need not copy them. With no default label in the switch, a compiler that checks enum switches
// can report a family added without a name here.
std::string_view hitbox_family_name(HitboxFamily family) {
  switch (family) {
    case HitboxFamily::Breakout: return "Breakout";
    case HitboxFamily::Dominus: return "Dominus";
    case HitboxFamily::Hybrid: return "Hybrid";
    case HitboxFamily::Merc: return "Merc";
    case HitboxFamily::Octane: return "Octane";
    case HitboxFamily::Plank: return "Plank";
  }
  // Reached only when family holds a value outside the cases above, for example one cast from an
  // arbitrary integer. The caller then gets an empty text rather than an exception.
  return "";
}

// Reduces a name to its ASCII letters, lowercased, and its digits, in their original order; all
// other bytes are dropped. "Emperor II: Frozen" becomes "emperoriifrozen". Accented letters are
// not folded to their base letter but vanish with both of their UTF-8 bytes, so the accented
// spelling of "Jager 619" becomes "jger619" while the plain one becomes "jager619", which is why
// the table lists both. Applying the function to its own result changes nothing.
std::string normalize_car_body_name(std::string_view name) {
  std::string out;
  // Each input byte yields at most one output byte, so the input size is an upper bound and the
  // loop never has to grow the string.
  out.reserve(name.size());
  for (const char ch : name) {
    // Plain char may be signed, in which case the byte 0xC3 reads as -61. Converted, it is 195 on
    // every platform, which lies above 'z' (122), so bytes of multi-byte characters fail the range
    // tests below and are skipped.
    const auto c = static_cast<unsigned char>(ch);
    // The ranges are spelled out instead of calling the C library's character functions, whose
    // answers depend on the current locale. A key built under one locale could otherwise differ
    // from a listed key cached under another.
    if (c >= 'A' && c <= 'Z') {
      // The arithmetic runs in int and is cast back to char. For 'Q' it is 81 - 65 + 97 = 113,
      // which is 'q'.
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(ch);
    }
  }
  // Empty when the name is empty or has no ASCII letter or digit, as with a name written wholly in
  // another script; classify_hitbox_family treats that as no name at all.
  return out;
}

// Either argument may be absent. A listed id settles the answer by itself, so a name that
// disagrees with it is never looked at: id 23 with the name "Dominus" gives Octane. An id that is
// not listed is no failure but hands over to the name, so a new id with a known name can still be
// classified. The result is nullopt when neither leads to an entry, and there is no default
// family, so callers must handle that case.
std::optional<HitboxFamily> classify_hitbox_family(std::optional<std::uint32_t> body_id,
                                                   std::optional<std::string_view> body_name) {
  if (body_id) {
    const auto& ids = ids_by_value();
    // Finds the first entry whose id is not below the one asked for, which relies on the ascending
    // order made by ids_by_value(). The comparison takes an entry on the left and a bare id on the
    // right, so no dummy entry has to be built for the search.
    const auto it = std::lower_bound(ids.begin(), ids.end(), *body_id,
                                     [](const BodyIdEntry& e, std::uint32_t id) { return e.body_id < id; });
    // lower_bound gives a position, not a match, so both tests are needed, in this order. Id 23
    // lands on its own entry. Id 32 lands on 402, the next listed id, and is rejected by the
    // comparison. Id 12670 lies above the largest listed id, 12669, so the iterator is end() and
    // must not be dereferenced.
    if (it != ids.end() && it->body_id == *body_id) return it->family;
  }
  // Control gets here when there was no id or the id was unlisted; without a name nothing is left
  // to try.
  if (!body_name) return std::nullopt;
  const std::string key = normalize_car_body_name(*body_name);
  // A name that reduces to nothing carries no information, so the scan is skipped. The test also
  // keeps such a name from matching a table entry made only of punctuation, should one ever be
  // added.
  if (key.empty()) return std::nullopt;
  // A linear scan, run only after the id has failed. Changing it to a sorted or hashed search must
  // keep the rule that the earliest listed name wins.
  for (const auto& [listed, family] : normalized_names()) {
    // The whole key must be equal; there is no prefix or nearest match. "OCTANE zsr" becomes
    // "octanezsr" and finds "Octane ZSR", while "Octane 2" becomes "octane2" and finds nothing.
    // Because of this, "Dominus" and "Dominus GT" cannot shadow each other, whichever comes first.
    if (listed == key) return family;
  }
  return std::nullopt;
}

// The view covers the constant table itself, which has static storage, so it never dangles. Its
// order is by family block, not by id; a caller that wants a binary search has to sort its own
// copy.
std::span<const HitboxBodyId> hitbox_body_ids() { return kBodyIds; }
// Gives the spellings as listed, aliases included, so one body can appear more than once. To
// compare against them, pass both sides through normalize_car_body_name.
std::span<const HitboxBodyName> hitbox_body_names() { return kBodyNames; }

}  // namespace lumen_tally
