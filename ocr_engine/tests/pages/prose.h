// Running prose for the rendered pages: simplified sentences (GB 2312) and
// their traditional forms, made from the simplified ones by
// `opencc -c s2t.json` (Debian opencc) per sentence.
#pragma once

#include <iterator>

#include "../../chinese/tests/line_texts.h"

namespace glyphcore::pages {

// The simplified sentences are the Chinese line tests' own.
inline constexpr const auto& kProse = testdata::kLineTexts;

inline constexpr const char* kProseTraditional[] = {
    "我們在北京川流不息的街道上看見了許多人。",
    "今天的天氣很好，我和朋友一起去公園散步。",
    "這本書介紹了中國古代的歷史和文化傳統。",
    "他每天早上六點起牀，然後去學校上課。",
    "經濟發展需要科學技術的進步和人才的培養。",
    "請把你的意見寫在這張紙上，交給老師。",
    "城市裏的交通越來越方便，生活也更加舒適。",
    "會議決定明年繼續加強國際合作與交流。",
    "小明喜歡讀書，也喜歡畫畫和唱歌。",
    "工廠的工人們正在努力完成生產任務。",
    "醫生說他的身體已經基本恢復了健康。",
    "我們應該保護環境，節約用水和用電。",
    "春天來了，山上的花都開了，非常美麗。",
    "孩子們在操場上跑來跑去，玩得很開心。",
    "這個問題比較複雜，需要大家共同研究。",
    "他把信放進信封裏，貼上郵票寄了出去。",
    "火車站前面有一家很大的商店和飯館。",
    "新的法律從下個月一日起開始實行。",
    "報紙上發表了一篇關於農業改革的文章。",
    "她用電腦寫完報告以後，就回家休息了。",
    "河邊的樹木長得非常茂盛，風景很好。",
    "學生們認真聽講，積極回答老師的問題。",
    "這家公司的產品質量好，價格也合理。",
    "我們的目標是建設一個富強民主的國家。",
    "他們一邊喝茶，一邊討論明天的計劃。",
    "運動員們在比賽中取得了很好的成績。",
    "圖書館裏很安靜，大家都在認真看書。",
    "政府決定增加對教育和衛生事業的投入。",
    "海上的風很大，漁船都回到了港口。",
    "媽媽做的飯菜又好喫又有營養。",
    "科學家們發現了一種新的治療方法。",
    "這條路很長，我們走了兩個小時纔到。",
    "老人坐在門口，看着遠處的山和田野。",
    "電影院今晚放映一部非常有名的影片。",
    "銀行的工作人員熱情地接待了顧客。",
    "同學們分成三組，分別完成不同的任務。",
    "秋天的時候，樹葉變黃，慢慢落下來。",
    "他說的話很有道理，大家都表示同意。",
    "市場上的水果和蔬菜都很新鮮。",
    "這座橋是去年建成的，已經通車了。",
};

static_assert(std::size(kProseTraditional) == std::size(kProse));

}  // namespace glyphcore::pages
