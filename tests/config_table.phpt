--TEST--
The constructor's settings apply in the worker's own request
--INI--
precision=14
html_errors=0
--FILE--
<?php
$probe = function (array $functions, array $settings) {
    $seen = [];
    foreach ($functions as $f) {
        $seen[] = $f . ':' . (function_exists($f) ? 'on' : 'off');
    }
    foreach ($settings as $s) {
        $v = ini_get($s);
        $seen[] = $s . '=' . var_export($v, true);
    }
    return implode(' ', $seen);
};
$functions = ['strrev', 'ucfirst'];
$cases = [
    'none'                 => [],
    'trailing comma'       => ['disable_functions' => 'strrev,ucfirst,'],
    'empty string'         => ['disable_functions' => ''],
    'leading blank'        => ['disable_functions' => 'strrev, ucfirst'],
    'array, non-string'    => ['disable_functions' => ['strrev', 42, ['ucfirst'], 'ucfirst']],
    'comma in element'     => ['disable_functions' => ['strrev,ucfirst']],
    'capitals'             => ['DISABLE_Functions' => 'ucfirst'],
    'other type'           => ['disable_functions' => 1],
    'extension names'      => ['extension' => 'nope.so', 'Zend_Extension' => 'nope.so', 'EXTENSION' => 'x'],
    'integer'              => ['precision' => 8],
    'true and false'       => ['html_errors' => true, 'display_errors' => false],
    'float'                => ['precision' => 10.0],
    'null and array'       => ['precision' => null, 'html_errors' => ['1']],
    'unknown name'         => ['no.such.setting' => '1'],
    'refused value'        => ['memory_limit' => '16M', 'precision' => '-5'],
    'names keep case'      => ['Precision' => '3'],
    'list'                 => ['precision', 'memory_limit'],
];
foreach ($cases as $name => $configuration) {
    $r = new brenvix\Runtime($configuration);
    printf("%-17s %s\n", $name, $r->enter($probe, [$functions, ['precision', 'html_errors', 'display_errors', 'memory_limit', 'no.such.setting']]));
    $r->close();
}
echo "owner: ", $probe($functions, ['precision', 'html_errors']), "\n";
?>
--EXPECTF--
none              strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
trailing comma    strrev:off ucfirst:off precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
empty string      strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
leading blank     strrev:off ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
array, non-string strrev:off ucfirst:off precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
comma in element  strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
capitals          strrev:on ucfirst:off precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
other type        strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
extension names   strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
integer           strrev:on ucfirst:on precision='8' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
true and false    strrev:on ucfirst:on precision='14' html_errors='1' display_errors='' memory_limit='%s' no.such.setting=false
float             strrev:on ucfirst:on precision='10' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
null and array    strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
unknown name      strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
refused value     strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='16M' no.such.setting=false
names keep case   strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
list              strrev:on ucfirst:on precision='14' html_errors='0' display_errors='%s' memory_limit='%s' no.such.setting=false
owner: strrev:on ucfirst:on precision='14' html_errors='0'
