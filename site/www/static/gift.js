// Claims a gift for the signed-in user and shows its code beside the button.
document.addEventListener('click', function (ev) {
    var b = ev.target;
    if (!b.dataset || !b.dataset.gift) return;
    var out = document.getElementById('code-' + b.dataset.gift);
    var url = LM_CRED.app + '/box_game/gift_claim?uid=' + encodeURIComponent(LM_CRED.uid)
        + '&token=' + encodeURIComponent(LM_CRED.token) + '&gift_id=' + encodeURIComponent(b.dataset.gift);
    fetch(url).then(function (r) { return r.json(); }).then(function (j) {
        out.textContent = j.status === 200 ? ('兑换码：' + j.data.code) : j.message;
    }).catch(function () { out.textContent = '网络错误，请稍后再试'; });
});
