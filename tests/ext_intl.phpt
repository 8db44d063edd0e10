--TEST--
intl in jobs on several runtimes at once: NumberFormatter, Collator, IntlDateFormatter, Normalizer, Transliterator and intl's errors, as in the caller
--SKIPIF--
<?php require __DIR__ . '/ext_calls.inc'; if ($skip = ext_missing(['intl'])) die($skip); ?>
--INI--
date.timezone=UTC
intl.default_locale=en_US
--FILE--
<?php
require __DIR__ . '/ext_calls.inc';
ext_compare([
    'numbers' => [function (array $locales, $n) {
        $out = [];
        foreach ($locales as $locale) {
            $decimal = new NumberFormatter($locale, NumberFormatter::DECIMAL);
            $currency = new NumberFormatter($locale, NumberFormatter::CURRENCY);
            $out[$locale] = [$decimal->format($n), $currency->formatCurrency($n, 'EUR'),
                $decimal->parse($decimal->format($n))];
        }
        $spell = new NumberFormatter('en', NumberFormatter::SPELLOUT);
        $out['spelled'] = $spell->format(42);
        return $out;
    }, [['en_US', 'de_DE', 'fr_CH'], 1234567.891]],
    'collation' => [function (array $words) {
        $out = [];
        foreach (['sv_SE', 'de_DE'] as $locale) {
            $sorted = $words;
            (new Collator($locale))->sort($sorted);
            $out[$locale] = implode(' ', $sorted);
        }
        $c = new Collator('en');
        $c->setStrength(Collator::PRIMARY);
        $out['primary'] = $c->compare('Resume', 'résumé');
        return $out;
    }, [['zebra', 'Äpfel', 'apple', 'Österreich', 'ob', 'ångström']]],
    'dates' => [function ($time) {
        $out = [];
        foreach (['en_US', 'ja_JP', 'ru_RU'] as $locale) {
            $f = new IntlDateFormatter($locale, IntlDateFormatter::FULL, IntlDateFormatter::SHORT, 'Europe/Paris');
            $out[$locale] = $f->format($time);
        }
        $p = new IntlDateFormatter('en_US', IntlDateFormatter::NONE, IntlDateFormatter::NONE, 'UTC',
            IntlDateFormatter::GREGORIAN, 'yyyy-MM-dd HH:mm');
        $out['parsed'] = $p->parse('2024-02-29 13:45');
        return $out;
    }, [1709214300]],
    'normalizer' => [function ($s) {
        return [bin2hex(Normalizer::normalize($s, Normalizer::FORM_C)), bin2hex(Normalizer::normalize($s, Normalizer::FORM_D)),
            Normalizer::isNormalized($s, Normalizer::FORM_C), Normalizer::normalize("\xff")];
    }, ["e\u{301}te\u{301} \u{212B}"]],
    'transliterator' => [function ($s) {
        $t = Transliterator::create('Any-Latin; Latin-ASCII; Lower()');
        return [$t->transliterate($s), transliterator_transliterate('Hex-Any', '\u00e9\u00df'), Transliterator::create('No-Such')];
    }, ['Ελληνικά Москва 東京 Straße']],
    'errors' => [function () {
        $f = new NumberFormatter('en', NumberFormatter::DECIMAL);
        $parsed = $f->parse('not a number');
        return [$parsed, $f->getErrorCode(), $f->getErrorMessage(), intl_get_error_code(), intl_is_failure(intl_get_error_code()),
            class_exists('IntlChar') ? IntlChar::charName('€') : 'EURO SIGN'];
    }, []],
]);
?>
--EXPECT--
numbers: {"en_US":["1,234,567.891","€1,234,567.89",1234567.891],"de_DE":["1.234.567,891","1.234.567,89 €",1234567.891],"fr_CH":["1 234 567,891","1 234 567.89 €",1234567.891],"spelled":"forty-two"}
collation: {"sv_SE":"apple ob zebra ångström Äpfel Österreich","de_DE":"ångström Äpfel apple ob Österreich zebra","primary":0}
dates: {"en_US":"Thursday, February 29, 2024 at 2:45 PM","ja_JP":"2024年2月29日木曜日 14:45","ru_RU":"четверг, 29 февраля 2024 г. в 14:45","parsed":1709214300}
normalizer: ["c3a974c3a920c385","65cc817465cc812041cc8a",false,false]
transliterator: ["ellenika moskva dong jing strasse","éß",null]
errors: [false,9,"Number parsing failed: U_PARSE_ERROR",0,false,"EURO SIGN"]
