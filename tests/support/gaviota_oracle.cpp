#include "gaviota_oracle.h"

#include <filesystem>

#include "morvexil.h"

#ifdef VMZ_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

#ifdef VMZ_HAVE_GAVIOTA
constexpr const char *kFolder = "/usr/share/gaviotatb/gtb4";
constexpr size_t kCacheBytes = size_t(4) << 20;
constexpr int kWdlCachePercent = 96;
#endif

}  // namespace

bool GaviotaOracle::open(std::string &why) {
#ifndef VMZ_HAVE_GAVIOTA
    why = "Gaviota tablebases not installed (Debian packages gaviotatb, libgaviotatb-dev)";
    return false;
#else
    if (!std::filesystem::exists(std::string(kFolder) + "/kqk.gtb.cp4")) {
        why = std::string("Gaviota tables missing in ") + kFolder + " (Debian package gaviotatb)";
        return false;
    }
    paths_ = tbpaths_init();
    paths_ = tbpaths_add(paths_, kFolder);
    tb_init(0, tb_CP4, paths_);
    tbcache_init(kCacheBytes, kWdlCachePercent);
    return true;
#endif
}

GaviotaOracle::~GaviotaOracle() {
#ifdef VMZ_HAVE_GAVIOTA
    if (paths_) {
        tbcache_done();
        tb_done();
        paths_ = tbpaths_done(paths_);
    }
#endif
}

int32_t GaviotaOracle::result(const morvexil::builder::Material &material,
                              const morvexil::builder::State &state) const {
#ifndef VMZ_HAVE_GAVIOTA
    (void)material;
    (void)state;
    return -1;
#else
    unsigned int white[5], black[5];
    unsigned char whitePieces[5], blackPieces[5];
    int nw = 0, nb = 0;
    for (int k = 0; k < material.men(); ++k) {
        const int code = material.codes[size_t(k)], type = code % 6;
        const unsigned char piece = (unsigned char)(type == 0 ? tb_KING : type);
        if (code < 6) {
            white[nw] = unsigned(state.squares[k]);
            whitePieces[nw++] = piece;
        } else {
            black[nb] = unsigned(state.squares[k]);
            blackPieces[nb++] = piece;
        }
    }
    white[nw] = black[nb] = tb_NOSQUARE;
    whitePieces[nw] = blackPieces[nb] = tb_NOPIECE;
    unsigned info = 0;
    if (!tb_probe_WDL_hard(state.blackToMove ? tb_BLACK_TO_MOVE : tb_WHITE_TO_MOVE, tb_NOSQUARE,
                           tb_NOCASTLE, white, black, whitePieces, blackPieces, &info))
        return -1;
    return info == tb_WMATE ? ZTV_WHITE_WINS : info == tb_BMATE ? ZTV_BLACK_WINS : ZTV_DRAW;
#endif
}
