// The online page's lists against a real service: every list with its Persian title, the cache
// of 10 seconds, paging, search across Persian and Arabic letter forms, the player's own list
// with the songs on the device.
#include "SharingFixture.h"

namespace {

using navaz::OnlinePage;

// Opens the online page of the running app and compares what it lists with the songs and accounts
// seeded into a service process. SetUp has to start the service and seed it before the app is
// launched, because the app talks to that service. The tests then choose a category as a player
// would, wait with Settle until the answer has arrived, and read the page's rows, title and paging
// state. Requests counts the calls that reached the service, which is how an answer from the cache
// is told from a fetched one.
struct Lists : SharingApp {
    void SetUp() override {
        StartService();
        Seed();
        Launch();
    }
};

TEST_F(Lists, TheFreshPageShowsTheBestOfTheWeekAndEveryCategoryItsList) {
    OpenOnline();
    EXPECT_EQ(Page().type, "BestMusicsOfWeek");
    EXPECT_EQ(Title(), "برترین های هفته");
    // In the service's order (ratings of accounts a day old count there), ranked from 1.
    ASSERT_EQ(Page().rows.size(), 6u);
    for (size_t i = 0; i < Page().rows.size(); ++i)
        EXPECT_EQ(Page().rows[i]->rank, int(i) + 1);

    struct Case {
        const char* type;
        const char* title;
        std::vector<std::string> names; // empty: just the count
        size_t count;
    } cases[] = {
        {"NewMusics",
         "موسیقی های تازه",
         {"سه‌تار در باران", "\u064Aاد ا\u064Aام", "ترانه \u0643وچ\u0643", "بدون نام",
          "شب\u200cهای تهران", "بهار دلکش"},
         6},
        {"BestMusicsOfDay", "برترین های امروز", {}, 6},
        {"BestMusicsOfMonth", "برترین های ماه", {}, 6},
        {"EditorChoiceSongs", "موسیقی های منتخب", {"سه‌تار در باران"}, 1},
        {"BestAuthors", "نوازنده های فعال هفته", {"رعنا", "کیان"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TapCategory(c.type);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Page().type, c.type);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Page().rows.size(), c.count);
        if (!c.names.empty()) {
            EXPECT_EQ(Names(), c.names);
        }
    }
    // The players of the week: author rows, each with a score.
    for (const OnlinePage::Row& r : Page().rows) {
        // The loop above leaves its last case on the page, so these rows are the ones of
        // BestAuthors. A case added after it in the table would break this check.
        EXPECT_EQ(r->type, OnlinePage::ClipRowData::Type::Author);
        EXPECT_TRUE(r->shown.error.empty()) << r->shown.error;
        EXPECT_FALSE(r->shown.score.empty());
    }
}

TEST_F(Lists, SwitchingBackWithinTenSecondsIsAnsweredFromTheCache) {
    OpenOnline();
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    // Counted after both lists have been fetched once: the best of the week by opening the page,
    // the new songs by the tap. Any request after this point would be a repeated one.
    const int before = Requests("/api.php");
    TapCategory("BestMusicsOfWeek");
    ASSERT_TRUE(Settle());
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests("/api.php"), before) << "both lists were fetched moments ago";
    EXPECT_EQ(Page().rows.size(), 6u);
}

TEST_F(Lists, TheNextPageIsAppendedAndRankedFromOneAgain) {
    OpenOnline();
    // Set before the tap, since the fetch uses it. With six seeded songs, pages of four give one
    // full page and a second one of two rows.
    Page().perPageNumber = 4;
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Page().rows.size(), 4u);
    // pageNumber is the page to fetch next, not the one shown: 2 after the first answer and 3
    // after the second.
    EXPECT_EQ(Page().pageNumber, 2);
    EXPECT_TRUE(Page().hasMorePages);
    // The next-page control stands below the last row.
    engine::Node* more = FindOrFail("Canvas/Pages/Online/List/Viewport/Content/NextPage");
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->ActiveInHierarchy());
    Keep("next-page");
    TapNode(*more);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Page().rows.size(), 6u);
    EXPECT_EQ(Page().pageNumber, 3);
    EXPECT_FALSE(Page().hasMorePages);
    std::vector<int> ranks;
    for (const OnlinePage::Row& r : Page().rows)
        ranks.push_back(r->rank);
    // The rank counts within one fetched page, so four rows followed by two give 1 to 4 and then 1
    // and 2.
    EXPECT_EQ(ranks, (std::vector<int>{1, 2, 3, 4, 1, 2}));
    // Index 4 is the first row of the second page. It is also the fifth title of the whole list in
    // the first test, so no song is skipped or repeated where the pages meet.
    EXPECT_EQ(Names()[4], "شب\u200cهای تهران");
    EXPECT_FALSE(more->ActiveInHierarchy());
}

TEST_F(Lists, SearchFindsTitlesWhateverFormOfTheLettersIsTyped) {
    OpenOnline();
    struct Case {
        std::string typed;
        std::vector<std::string> found;
    } cases[] = {
        {"کوچک", {"ترانه \u0643وچ\u0643"}},                       // Persian kaf finds the Arabic one
        {"ترانه \u0643وچ\u0643", {"ترانه \u0643وچ\u0643"}},       // and the Arabic form itself
        {"یاد ایام", {"\u064Aاد ا\u064Aام"}},                     // Persian yeh
        {"شبهای", {"شب\u200cهای تهران"}},                         // without the zero-width non-joiner
        {"رعنا", {"بدون نام", "شب\u200cهای تهران", "بهار دلکش"}}, // the author's nickname
        {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // This category opens the text window instead of fetching at once; the search starts with
        // OK.
        TapCategory("SearchSongs");
        app->Step(10);
        engine::Node* field = FindOrFail("Canvas/Windows/InputTextWindow/Card/Input");
        ASSERT_TRUE(field);
        EXPECT_EQ(Find("Canvas/Windows/InputTextWindow/Card/OK")->ActiveSelf(), false) << "nothing typed yet";
        TapNode(*field);
        app->TypeText(c.typed);
        app->Step(2);
        TapPath("Canvas/Windows/InputTextWindow/Card/OK");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Title(), "نتایج جست و جو");
        // The page keeps the text exactly as typed, whichever letter forms it was matched with.
        EXPECT_EQ(Page().stringData, c.typed);
        // An empty list in this table means that no row may be found, as for "zz"; it does not
        // skip the check.
        EXPECT_EQ(Names(), c.found);
    }
}

TEST_F(Lists, ThePlayersOwnListEndsWithTheSongsOnTheDeviceNewestFirst) {
    // Two songs recorded on this device, an older and a newer one, and a file that is no song.
    const std::filesystem::path songs = dir / "data" / "localSongs";
    std::filesystem::create_directories(songs);
    const auto write = [&](const std::string& file, const std::string& bytes) {
        std::ofstream(songs / file, std::ios::binary) << bytes;
        // Keeps the write times of the three files apart, in the order they are written. The
        // newest-first order expected below depends on that difference.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    write("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", Song("قدیمی", 40));
    write("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", "not a song");
    write("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", Song("تازه", 50));

    // The app's own account publishes one song.
    Launch();
    // Publishing with the id and token the app itself holds makes the song belong to the player,
    // so it appears in their own list.
    Account me;
    me.id = navaz::OrgNetworkManager::accountId();
    me.token = navaz::OrgNetworkManager::loginToken();
    Publish(me, "آهنگ خودم", 70);

    OpenOnline();
    TapCategory("ProfileMusics");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Page().profileData->id, me.id);
    EXPECT_EQ(Title(), "موسیقی های من ");
    EXPECT_EQ(Names(), (std::vector<std::string>{"آهنگ خودم", "device:تازه", "device:قدیمی"}));
    // Row 0 is the published song. The device's songs are ranked from 1 again after it, the newest
    // first.
    EXPECT_EQ(Page().rows[1]->rank, 1);
    EXPECT_EQ(Page().rows[2]->rank, 2);
    EXPECT_EQ(Page().rows[1]->shown.date, Shaped("همین آلان"));

    // Another player's list: only what they published.
    navaz::Profile other;
    other.id = kian.id;
    other.nickname = kian.nickname;
    Page().GetData("ProfileMusics", "", other);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Title(), "موسیقی های کیان");
    EXPECT_EQ(Names().size(), 3u);
    for (const OnlinePage::Row& r : Page().rows)
        EXPECT_EQ(r->type, OnlinePage::ClipRowData::Type::Online);
}

TEST_F(Lists, BackFromAListOpensTheMainMenuAndADeadServiceSaysSo) {
    OpenOnline();
    ASSERT_FALSE(Page().rows.empty());
    // NewMusics has not been opened in this test, so no cached answer can stand in for the
    // service.
    service->Terminate();
    TapCategory("NewMusics");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Message(), Shaped(OnlinePage::noInternetMessage));
    EXPECT_TRUE(Page().rows.empty()) << "page 1 clears the list before it is fetched";
    EXPECT_FALSE(Loading());
    TapPath("Canvas/Windows/MessageWindow/Card/OK");
    app->Step(10);
    // The message is closed first, so that Back acts on the page beneath it.
    app->Back();
    app->Step(20);
    EXPECT_EQ(Page().type, "");
    EXPECT_FALSE(Find("Canvas/Pages/Online")->ActiveSelf());
    EXPECT_TRUE(Find("Canvas/Pages/MainMenu")->ActiveSelf());
}

} // namespace
